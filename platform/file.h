// Whole-file reads and writes, with errors in the tool's form ("open PATH:
// no such file or directory"; a missing file is recognisable through
// kErrNotExist, see sys_error.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel {

// Reads the whole file.
Result<std::string> ReadFile(const std::filesystem::path& path);

// Writes `bytes` to `path` (created or truncated, with `perm` before the
// umask). With `sync` the file is flushed to the disk before it is closed.
Error WriteFile(const std::filesystem::path& path, std::string_view bytes, int perm, bool sync);

// Flushes a directory's entries to the disk.
Error FsyncDir(const std::filesystem::path& dir);

}  // namespace vantrel

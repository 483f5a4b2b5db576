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

// Reads the whole file, which must not be a symbolic link: a link fails with
// "open <path>: is a symbolic link", whatever it points at.
Result<std::string> ReadFileNoLink(const std::filesystem::path& path);

// Writes `bytes` to `path` (created or truncated, with `perm` before the
// umask). With `sync` the file is flushed to the disk before it is closed.
Error WriteFile(const std::filesystem::path& path, std::string_view bytes, int perm, bool sync);

// Writes `bytes` to a file made anew at `path` (with `perm` before the
// umask), for a temporary file that then takes another's place: it is never
// written through a link, which someone else may have put in its way. A
// regular file or a link already at `path` (what a killed run left, or such
// a link) is unlinked first, never followed; anything else there fails
// ("open <path>: is a directory", "open <path>: file exists"). A failed
// write removes the file it made. With `sync` as WriteFile.
Error WriteNewFile(const std::filesystem::path& path, std::string_view bytes, int perm, bool sync);

// Flushes a directory's entries to the disk.
Error FsyncDir(const std::filesystem::path& dir);

}  // namespace vantrel

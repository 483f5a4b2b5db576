// Whole-file reads and writes of the store's files, with the error texts of
// the operating system ("open PATH: no such file or directory"). A missing
// file is recognisable through kErrNotExist, whatever the operation.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vantrel::jsondb {

// The cause of every error about a file or directory that does not exist.
extern const Error kErrNotExist;

// True when `err` says that a file or directory does not exist.
bool IsNotExist(const Error& err);

// Reads the whole file.
Result<std::string> ReadFile(const std::filesystem::path& path);

// Writes `bytes` to `path` (created or truncated, with `perm` before the
// umask). With `sync` the file is flushed to the disk before it is closed.
Error WriteFile(const std::filesystem::path& path, std::string_view bytes, int perm, bool sync);

// One entry of a directory. `is_dir` tells a directory itself, not a link
// to one.
struct DirEntry {
  std::string name;
  bool is_dir = false;
};

// The entries of a directory in ascending byte order of their names.
Result<std::vector<DirEntry>> ReadDir(const std::filesystem::path& dir);

// Creates the directory and its missing parents with permission `perm`
// (before the umask); an existing directory is no error.
Error MkdirAll(const std::filesystem::path& dir, int perm);

// Flushes a directory's entries to the disk.
Error FsyncDir(const std::filesystem::path& dir);

// Renames `from` to `to`, replacing `to`.
Error Rename(const std::filesystem::path& from, const std::filesystem::path& to);

// The error of a failed file operation `op` ("open", "stat", ...) on `path`.
Error PathError(std::string_view op, const std::filesystem::path& path, std::error_code ec);

}  // namespace vantrel::jsondb

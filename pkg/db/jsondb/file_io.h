// File and directory operations of the store's files, with the error texts
// of the operating system ("open PATH: no such file or directory"). A missing
// file is recognisable through kErrNotExist, whatever the operation.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/sys_error.h"

namespace vantrel::jsondb {

// The whole-file operations and the missing-file test of the platform,
// under this store's names.
using vantrel::FsyncDir;
using vantrel::IsNotExist;
using vantrel::kErrNotExist;
using vantrel::ReadFile;
using vantrel::ReadFileNoLink;
using vantrel::WriteFile;
using vantrel::WriteNewFile;

// One entry of a directory. `is_dir` tells a directory itself, not a link
// to one.
struct DirEntry {
  std::string name;
  bool is_dir = false;
  bool is_link = false;  // a symbolic link, whatever it points at
};

// The entries of a directory in ascending byte order of their names.
Result<std::vector<DirEntry>> ReadDir(const std::filesystem::path& dir);

// Creates the directory and its missing parents with permission `perm`
// (before the umask); an existing directory is no error.
Error MkdirAll(const std::filesystem::path& dir, int perm);

// Renames `from` to `to`, replacing `to`.
Error Rename(const std::filesystem::path& from, const std::filesystem::path& to);

// The error of a failed file operation `op` ("open", "stat", ...) on `path`.
Error PathError(std::string_view op, const std::filesystem::path& path, std::error_code ec);

}  // namespace vantrel::jsondb

// Makes a file or directory read-only for the lifetime of the object, also
// for a process that runs as root: write permission is taken away, and as
// root the immutable attribute is set too (root ignores permissions). The
// previous state is restored on destruction.
#pragma once

#include <filesystem>

namespace vantrel::test {

class ReadOnlyPath {
 public:
  // Throws std::runtime_error when the path cannot be made read-only.
  explicit ReadOnlyPath(std::filesystem::path path);
  ~ReadOnlyPath();
  ReadOnlyPath(const ReadOnlyPath&) = delete;
  ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

 private:
  std::filesystem::path path_;
  std::filesystem::perms perms_;
  bool immutable_ = false;
};

}  // namespace vantrel::test

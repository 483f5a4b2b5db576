// A directory under the system's temporary directory that lives as long as
// the object: tests put their stores, zips and certificates there.
#pragma once

#include <filesystem>
#include <string_view>

namespace vantrel::test {

class TempDir {
 public:
  // Makes a new, empty directory named after `prefix` plus a random suffix.
  explicit TempDir(std::string_view prefix = "vantrel-test");
  ~TempDir();  // removes the directory and everything in it
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace vantrel::test

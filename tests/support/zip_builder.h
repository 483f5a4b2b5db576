// Builders of zip archives for tests (over libzip): entries given one by one,
// with the attributes an archiver of some system would record, or a whole
// directory tree. Failures throw.
//
//   WriteZip(tmp / "a.zip", {ZipEntry::File("x/y.txt", "hello"), ZipEntry::Symlink("l", "/etc")});
//   WriteZipOfTree(tmp / "export.zip", export_root);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::test {

struct ZipEntry {
  enum class Attributes {
    kUnix,   // Unix mode in the upper 16 bits
    kMsdos,  // MS-DOS attribute byte
  };

  std::string name;
  std::string content;
  Attributes attributes = Attributes::kUnix;
  uint32_t unix_mode = 0100644;  // with its file type bits
  uint32_t msdos_attributes = 0;

  static ZipEntry File(std::string name, std::string content, uint32_t perm = 0644);
  static ZipEntry Dir(std::string name);  // the name should end with "/"
  static ZipEntry Symlink(std::string name, std::string target);
  static ZipEntry Msdos(std::string name, std::string content, uint32_t attributes);
};

// Writes the entries in order, compressed with deflate.
void WriteZip(const std::filesystem::path& zip_path, const std::vector<ZipEntry>& entries);

// Zips every file below `root`, named by its path relative to `root`, with
// a directory entry before the files of each directory.
void WriteZipOfTree(const std::filesystem::path& zip_path, const std::filesystem::path& root);

}  // namespace vantrel::test

// Builders of zip archives for tests (over minizip): entries given one by one,
// with the attributes an archiver of some system would record, or a whole
// directory tree streamed file by file. An entry may declare another size
// than its content has, as a damaged or hostile archive does. Failures throw.
//
//   WriteZip(tmp / "a.zip", {ZipEntry::File("x/y.txt", "hello"), ZipEntry::Symlink("l", "/etc")});
//   WriteZipOfTree(tmp / "export.zip", export_root);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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
  // For kUnix: the system the archive names as the maker, the upper byte of
  // "version made by" (3 Unix, 2 OpenVMS, 5 Atari ST, 16 BeOS, 19 OS X).
  uint8_t unix_maker = 3;
  uint32_t msdos_attributes = 0;
  // The uncompressed size that the archive declares; unset: the content's.
  std::optional<uint64_t> declared_size{};

  static ZipEntry File(std::string name, std::string content, uint32_t perm = 0644);
  static ZipEntry Dir(std::string name);  // the name should end with "/"
  static ZipEntry Symlink(std::string name, std::string target);
  static ZipEntry Msdos(std::string name, std::string content, uint32_t attributes);
  // An entry with the given Unix file type bits (S_IFIFO, S_IFCHR, ...).
  static ZipEntry Special(std::string name, uint32_t type_bits);
};

// Writes entries one at a time, deflated (empty ones stored); the archive is
// complete once Close returns.
class ZipWriter {
 public:
  // `level`: zlib's compression level, 1 to 9 (-1: zlib's default).
  explicit ZipWriter(const std::filesystem::path& zip_path, int level = -1);
  ~ZipWriter();  // closes, if Close was not called
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void Add(const ZipEntry& entry);
  void Close();

 private:
  void AddZip64End();

  std::filesystem::path path_;
  int level_;
  void* zip_;  // minizip's handle
  uint64_t entries_ = 0;
};

void WriteZip(const std::filesystem::path& zip_path, const std::vector<ZipEntry>& entries);

// Zips every file below `root`, named by its path relative to `root`, with
// a directory entry before the files of each directory, then `extra`; one
// file is held in memory at a time.
void WriteZipOfTree(const std::filesystem::path& zip_path, const std::filesystem::path& root, int level = -1,
                    const std::vector<ZipEntry>& extra = {});

}  // namespace vantrel::test

// Raw edits of a zip written by a test, for damaged and hostile archives: an
// entry's records are found by its name and changed in place, as a damaged
// copy or a crafted archive would have them. For archives of the zip builder
// (one disk, no zip64 end record). Failures throw.
//
//   ZipPatch z(zip_path);
//   z.RenameInDirectory("d/1.pbstream", "d/1.pbstreaM");
//   z.Save();
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel::test {

class ZipPatch {
 public:
  explicit ZipPatch(std::filesystem::path zip);

  // Where the entry's central directory record and its local header start.
  size_t CentralRecord(std::string_view name) const;
  size_t LocalHeader(std::string_view name) const;

  // Renames the entry in its central directory record only, so that its
  // local header names it as before.
  void RenameInDirectory(std::string_view name, std::string_view new_name);

  // Changes the entry's checksum in both its headers alike: only the check
  // of the content finds it.
  void BreakChecksum(std::string_view name);

  // Adds `copies` records at the end of the central directory, each a copy
  // of the entry's record (so pointing at its data) named `name_of(i)`.
  void AddDirectoryCopies(std::string_view name, size_t copies, const std::function<std::string(size_t)>& name_of);

  // Lists the entries in the central directory in reverse order, as an
  // archive whose directory does not follow the order of its data.
  void ReverseDirectory();

  // Writes the bytes back to the file.
  void Save() const;

  std::string bytes;

 private:
  uint64_t Get(size_t at, int n) const;
  void Put(size_t at, uint64_t v, int n);
  size_t EndRecord() const;

  std::filesystem::path path_;
};

}  // namespace vantrel::test

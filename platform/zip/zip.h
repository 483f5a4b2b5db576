// Reading zip archives (over libzip): the list of entries with what the
// archive records about each (name, size, kind, permission bits), and the
// uncompressed content of one entry, streamed in pieces so that no entry is
// held in memory whole. Archives are outside input: names are reported as
// stored, and what they may reach is for the caller to decide.
//
//   auto zr = zip::Reader::Open(path);
//   if (!zr) return zr.error();
//   for (const zip::Entry& e : (*zr)->Entries())
//     if (!e.IsDir) (*zr)->Read(e, [&](std::string_view piece) { ... return Error{}; });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

struct zip;

namespace vantrel::zip {

struct Entry {
  uint64_t Index = 0;  // position in the archive's directory
  std::string Name;    // as stored, "/" between elements
  uint64_t Size = 0;   // uncompressed bytes
  bool IsDir = false;  // a directory entry: the name ends with "/" or the attributes say so
  // The entry is a symbolic link, a device or another special file in the
  // attributes of the system that made it.
  bool IsSpecial = false;
  // Permission bits as the archive records them (0777 at most): those of
  // the Unix attributes; for MS-DOS attributes 0666, or 0444 when read-only;
  // 0 when the archive records none.
  uint32_t Perm = 0;
};

class Reader {
 public:
  // Opens the archive at `path`. Errors: "open <path>: <cause>" when the file
  // cannot be opened, "zip: not a valid zip file" when it is no zip archive,
  // "zip: <cause>" for any other fault of the archive.
  static Result<std::unique_ptr<Reader>> Open(const std::string& path);

  ~Reader();  // closes the archive
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Every entry, in archive order.
  const std::vector<Entry>& Entries() const { return entries_; }

  // Hands the entry's uncompressed content to `sink` in pieces, in order; the
  // first error of the sink ends the read and is returned. A damaged or
  // encrypted entry fails with "zip: <cause>", a checksum mismatch with
  // "zip: checksum error" (after the last piece).
  Error Read(const Entry& entry, const std::function<Error(std::string_view)>& sink);

 private:
  explicit Reader(::zip* archive, std::vector<Entry> entries) : archive_(archive), entries_(std::move(entries)) {}

  ::zip* archive_;
  std::vector<Entry> entries_;
};

}  // namespace vantrel::zip

// Reading zip archives (zip64 included; inflating over ISA-L): the entries
// with what the archive records about each (name, declared size, kind,
// permission bits), read from the central directory one record at a time so
// that memory does not grow with their number (but for one check of a
// directory that lists them out of file order: 24 bytes per entry while it
// runs), and the content of one entry,
// streamed in pieces and never more than the entry declares. Archives are
// outside input: names are reported as stored, and what they may reach is
// for the caller to decide; messages quote them.
//
//   auto zr = zip::Reader::Open(path);
//   if (!zr) return zr.error();
//   Error err = (*zr)->ForEach([&](const zip::Entry& e) {
//     if (e.kind != zip::EntryKind::kFile) return Error{};
//     return (*zr)->Read(e, [&](std::string_view piece) { ... return Error{}; });
//   });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel::zip {

// What an entry is, by its name and the attributes of the system that made
// it. Archives of systems without file types hold files and directories only.
enum class EntryKind {
  kFile,
  kDirectory,  // the name ends with "/" or the attributes say so
  kSymlink,
  kDevice,  // character or block device
  kFifo,
  kSocket,
  kOtherSpecial,  // a file type this reader does not know
};

// "file", "directory", "symbolic link", "device", "named pipe", "socket",
// "special file": for messages.
std::string_view KindText(EntryKind kind);

struct Entry {
  uint64_t index = 0;  // position in the archive's directory, from 0
  std::string name;    // as stored (up to a NUL byte), "/" between elements
  uint64_t size = 0;   // uncompressed bytes, as the directory declares them
  EntryKind kind = EntryKind::kFile;
  // Permission bits as the archive records them (0777 at most): those of
  // the Unix attributes; for MS-DOS attributes 0666, or 0444 when read-only;
  // 0 when the archive records none.
  uint32_t perm = 0;
  uint64_t directory_offset = 0;  // where the reader finds the entry's record again
};

class Reader {
 public:
  // Opens the archive at `path` and finds its central directory. Only a
  // regular file is opened (a pipe would wait for a writer). Errors:
  // "open <path>: <cause>" when the file cannot be opened, "open <path>: not
  // a regular file", "zip: not a valid zip file" when it is no zip archive
  // (or its directory lies outside it), "zip: <cause>" for archives this
  // reader does not take (several disks).
  static Result<std::unique_ptr<Reader>> Open(const std::string& path);

  ~Reader();  // closes the archive
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Visits every entry in archive order, from the first, reading one
  // directory record at a time; the first error of `visit` ends the walk and
  // is returned. A damaged directory fails with "zip: <cause>". A damaged
  // entry fails with "zip: entry %q: <cause>" before it is visited: a local
  // header that is missing or names the entry otherwise than the directory,
  // or data that overlaps another entry's (each byte of an archive belongs to
  // one entry at most). `visit` may read entries.
  Error ForEach(const std::function<Error(const Entry&)>& visit);

  // Hands the uncompressed content of an entry that this reader reported to
  // `sink` in pieces, in order; the first error of the sink ends the read and
  // is returned unchanged. No more than the declared size is ever handed
  // out: content that goes beyond it fails with "zip: entry %q holds more
  // than the %d bytes it declares". Every other failure names the entry:
  // "zip: entry %q: <cause>", a checksum mismatch "zip: entry %q: checksum
  // error" (after the last piece); encrypted entries and compression methods
  // other than stored and deflate are not supported.
  Error Read(const Entry& entry, const std::function<Error(std::string_view)>& sink);

 private:
  struct Impl;
  explicit Reader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::zip

#include "platform/zip/zip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "platform/go_text.h"
#include "platform/sys_error.h"

namespace vantrel::zip {

namespace {

// Record signatures and fixed sizes of the zip format.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kEnd64Size = 56;
constexpr size_t kEnd64LocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxComment = 0xFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;
// In a 32-bit size or offset of a directory record, this value means that the real one is in the
// zip64 extra field.
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;

// The system that made an entry: the upper byte of "version made by".
constexpr unsigned kOpsysMsdos = 0;
constexpr unsigned kOpsysOpenVms = 2;
constexpr unsigned kOpsysUnix = 3;
constexpr unsigned kOpsysAtariSt = 5;
constexpr unsigned kOpsysWindowsNtfs = 10;
constexpr unsigned kOpsysVfat = 14;
constexpr unsigned kOpsysBeos = 16;
constexpr unsigned kOpsysMacOsx = 19;
constexpr uint32_t kMsdosReadOnly = 0x01;
constexpr uint32_t kMsdosDirectory = 0x10;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

// The least that a directory read fetches, unless the file ends sooner.
constexpr size_t kDirectoryBuffer = 64 * 1024;
constexpr size_t kInPiece = 64 * 1024;
// Also the largest piece a sink gets from a deflated entry; a stored entry comes in pieces of at
// most kInPiece.
constexpr size_t kOutPiece = 256 * 1024;

// Built byte by byte, so the data may be unaligned and the machine's byte order does not matter:
// the bytes 50 4b give 0x4b50.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }
uint64_t Le64(const uint8_t* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

Error NotAZip() { return Error::New("zip: not a valid zip file"); }
Error DamagedDirectory() { return Error::New("zip: damaged central directory"); }

// An error of one entry, which names it as stored, quoted: no byte of a
// name acts on the terminal that shows the message.
Error EntryError(std::string_view name, std::string_view cause) {
  return Errorf("zip: entry {}: {}", go_text::Quote(name), cause);
}

// One record of the central directory, with the zip64 values in place of
// the fields that defer to them.
struct Record {
  uint16_t made_by = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  uint32_t external = 0;
  uint64_t local_offset = 0;
  std::string name;
  size_t name_len = 0;  // as stored, a NUL byte and what follows it included
  uint64_t next = 0;    // where the record after it starts
};

// What an entry's local header says of it.
struct LocalHeader {
  std::string name;  // up to a NUL byte
  size_t name_len = 0;
  uint64_t data_at = 0;  // where its data starts
};

// Where an entry lies in the file: from its local header to the end of its
// data.
struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t record_at = 0;  // its directory record
};

// The systems that keep a Unix mode, file type included, in the upper 16
// bits of the external attributes.
bool RecordsUnixMode(unsigned opsys) {
  switch (opsys) {
    case kOpsysOpenVms:
    case kOpsysUnix:
    case kOpsysAtariSt:
    case kOpsysBeos:
    case kOpsysMacOsx: return true;
    default: return false;
  }
}

// Takes the values that a record defers to its zip64 extra field, in the
// order the format gives them.
bool ApplyZip64(const uint8_t* extra, size_t n, bool usize, bool csize, bool offset, Record& r) {
  // The extra area is a chain of fields, each a 2-byte id, a 2-byte length and the data. The zip64
  // field holds only the values that were deferred, packed without gaps: when the uncompressed
  // size and the offset defer but the compressed size does not, the first 8 bytes are the size and
  // the next 8 the offset. That is why the caller must say which ones to take.
  while (n >= 4) {
    const uint16_t id = Le16(extra);
    const uint16_t len = Le16(extra + 2);
    // The loop condition keeps n - 4 from wrapping, and this check does the same for the
    // subtraction at the end of the loop.
    if (len > n - 4) return false;
    if (id == kZip64ExtraId) {
      const uint8_t* p = extra + 4;
      size_t left = len;
      auto take = [&](uint64_t& v) {
        if (left < 8) return false;
        v = Le64(p);
        p += 8;
        left -= 8;
        return true;
      };
      if (usize && !take(r.uncompressed)) return false;
      if (csize && !take(r.compressed)) return false;
      if (offset && !take(r.local_offset)) return false;
      return true;
    }
    extra += 4 + len;
    n -= 4 + len;
  }
  // Without a zip64 field the record is sound only if nothing was deferred to one.
  return !usize && !csize && !offset;
}

// Kind and permission bits from the external attributes, by the system that
// made the entry.
void ReadAttributes(const Record& r, Entry& e) {
  const unsigned opsys = r.made_by >> 8;
  if (RecordsUnixMode(opsys)) {
    const uint32_t mode = r.external >> 16;
    e.perm = mode & 0777;
    switch (mode & S_IFMT) {
      case 0:
      case S_IFREG: break;
      case S_IFDIR: e.kind = EntryKind::kDirectory; break;
      case S_IFLNK: e.kind = EntryKind::kSymlink; break;
      case S_IFCHR:
      case S_IFBLK: e.kind = EntryKind::kDevice; break;
      case S_IFIFO: e.kind = EntryKind::kFifo; break;
      case S_IFSOCK: e.kind = EntryKind::kSocket; break;
      default: e.kind = EntryKind::kOtherSpecial; break;
    }
  } else if (opsys == kOpsysMsdos || opsys == kOpsysWindowsNtfs || opsys == kOpsysVfat) {
    e.perm = (r.external & kMsdosReadOnly) ? 0444 : 0666;
    if (r.external & kMsdosDirectory) e.kind = EntryKind::kDirectory;
  }
  if (e.kind == EntryKind::kFile && !e.name.empty() && e.name.back() == '/') e.kind = EntryKind::kDirectory;
}

// Counts and checks what one entry's content hands out: never past the
// declared size, and the checksum at the end.
class ContentCheck {
 public:
  // Keeps a view of the name and a reference to the sink, so both must outlive this object.
  ContentCheck(std::string_view name, const Record& r, const std::function<Error(std::string_view)>& sink)
      : name_(name), size_(r.uncompressed), want_crc_(r.crc), sink_(sink) {}

  Error Put(const uint8_t* data, size_t n) {
    // An inflate step may yield nothing; the sink is not called with an empty piece.
    if (n == 0) return {};
    // written_ never exceeds size_, so the subtraction cannot wrap. A piece that goes too far is
    // refused whole: with 1000 bytes declared, a first piece of 65536 fails and the sink gets
    // nothing.
    if (n > size_ - written_) {
      return Errorf("zip: entry {} holds more than the {} bytes it declares", go_text::Quote(name_), size_);
    }
    written_ += n;
    // The checksum runs on from piece to piece, with the previous value as the seed.
    crc_ = crc32_gzip_refl(crc_, data, n);
    return sink_(std::string_view(reinterpret_cast<const char*>(data), n));
  }

  Error End() const {
    if (written_ != size_) return EntryError(name_, "unexpected end of data");
    if (crc_ != want_crc_) return EntryError(name_, "checksum error");
    return {};
  }

 private:
  const std::string_view name_;
  const uint64_t size_;
  const uint32_t want_crc_;
  const std::function<Error(std::string_view)>& sink_;
  uint64_t written_ = 0;
  uint32_t crc_ = 0;
};

}  // namespace

std::string_view KindText(EntryKind kind) {
  switch (kind) {
    case EntryKind::kFile: return "file";
    case EntryKind::kDirectory: return "directory";
    case EntryKind::kSymlink: return "symbolic link";
    case EntryKind::kDevice: return "device";
    case EntryKind::kFifo: return "named pipe";
    case EntryKind::kSocket: return "socket";
    case EntryKind::kOtherSpecial: break;
  }
  return "special file";
}

struct Reader::Impl {
  int fd = -1;
  uint64_t file_size = 0;
  // As the end record states it, which may be less than the real number; ForEach deals with that.
  uint64_t entries = 0;
  uint64_t directory_offset = 0;
  uint64_t directory_end = 0;
  // A window on the file, so that walking the directory reads it in large
  // pieces rather than record by record.
  std::vector<uint8_t> window;
  // The window holds the file's bytes from window_at up to window_at + window_len. The vector
  // itself may be longer, since it is not shrunk.
  uint64_t window_at = 0;
  size_t window_len = 0;
  // A sink is handed views into these two buffers. They are valid during its call only, and a sink
  // must not start another Read on the same Reader, which would overwrite them.
  std::vector<uint8_t> in;                  // compressed pieces
  std::vector<uint8_t> out;                 // inflated pieces
  std::unique_ptr<inflate_state> inflater;  // made on the first deflated entry

  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  // Reads exactly n bytes at `at`; false at the end of the file. The error
  // says what failed, for the caller to tell where.
  Result<bool> ReadAt(uint64_t at, uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Fail(Error::New("read error: " + ErrnoText(errno)));
      if (got == 0) return false;
      p += got;
      at += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

  // The n bytes at `at`, through the window; nullptr past the end.
  Result<const uint8_t*> Bytes(uint64_t at, size_t n) {
    if (at >= window_at && at - window_at <= window_len && n <= window_len - (at - window_at)) {
      return window.data() + (at - window_at);
    }
    if (at > file_size || n > file_size - at) return static_cast<const uint8_t*>(nullptr);
    const size_t len = static_cast<size_t>(std::min<uint64_t>(std::max(n, kDirectoryBuffer), file_size - at));
    if (window.size() < len) window.resize(len);
    window_len = 0;
    Result<bool> ok = ReadAt(at, window.data(), len);
    if (!ok) return Fail(Error::New("zip: " + ok.error().Message()));
    if (!*ok) return static_cast<const uint8_t*>(nullptr);
    window_at = at;
    window_len = len;
    return window.data();
  }

  Error FindDirectory();
  Result<Record> ReadRecord(uint64_t at);
  Error Walk(const std::function<Error(uint64_t index, uint64_t at, const Record& r)>& step);
  Result<LocalHeader> ReadLocalHeader(const Record& r);
  Error CheckSpansApart();
  Error Pump(const Record& r, uint64_t data_at, ContentCheck& check);

  // Set once a walk found every entry's span apart from every other's.
  bool spans_apart = false;
};

Error Reader::Impl::FindDirectory() {
  // The end record is the last 22 bytes, or followed by a comment of at most
  // 64 KiB.
  if (file_size < kEndSize) return NotAZip();
  const uint64_t tail_at = file_size - std::min<uint64_t>(file_size, kEndSize + kMaxComment);
  const auto tail_len = static_cast<size_t>(file_size - tail_at);
  Result<const uint8_t*> tail = Bytes(tail_at, tail_len);
  if (!tail) return tail.error();
  if (*tail == nullptr) return NotAZip();
  // Copied because the Bytes calls below may refill the window while the end record is still being
  // read.
  std::vector<uint8_t> copy(*tail, *tail + tail_len);
  uint64_t end_at = 0;
  bool found = false;
  // Searches backwards, so the record nearest the end of the file wins. With exactly 22 bytes, i
  // starts at 1 and the one position tried is 0. The signature may also occur by chance in a
  // comment, so the comment length stated there must fit in the tail too.
  for (size_t i = tail_len - kEndSize + 1; i-- > 0;) {
    if (Le32(copy.data() + i) == kEndSignature && i + kEndSize + Le16(copy.data() + i + 20) <= tail_len) {
      end_at = tail_at + i;
      found = true;
      break;
    }
  }
  if (!found) return NotAZip();
  const uint8_t* end = copy.data() + (end_at - tail_at);
  const uint16_t disk = Le16(end + 4);
  const uint16_t directory_disk = Le16(end + 6);
  entries = Le16(end + 10);
  uint64_t size = Le32(end + 12);
  directory_offset = Le32(end + 16);
  // The directory has to end at or before this point, which moves forward to the zip64 end record
  // when there is one.
  uint64_t records_end = end_at;

  // A zip64 end record, found through its locator just before the end record.
  if (end_at >= kEnd64LocatorSize) {
    Result<const uint8_t*> loc = Bytes(end_at - kEnd64LocatorSize, kEnd64LocatorSize);
    if (!loc) return loc.error();
    if (*loc != nullptr && Le32(*loc) == kEnd64LocatorSignature) {
      const uint64_t end64_at = Le64(*loc + 8);
      Result<const uint8_t*> end64 = Bytes(end64_at, kEnd64Size);
      if (!end64) return end64.error();
      // Once a locator is present its record must be there; the values of the plain end record are
      // not used instead, since they may be mere markers.
      if (*end64 == nullptr || Le32(*end64) != kEnd64Signature) return NotAZip();
      if (Le32(*end64 + 16) != 0 || Le32(*end64 + 20) != 0) {
        return Error::New("zip: archives on several disks are not supported");
      }
      entries = Le64(*end64 + 32);
      size = Le64(*end64 + 40);
      directory_offset = Le64(*end64 + 48);
      records_end = end64_at;
    } else if (disk != 0 || directory_disk != 0) {
      return Error::New("zip: archives on several disks are not supported");
    }
  }
  // Compares by subtraction because 64-bit values from the file could wrap a sum. With the end
  // records at 1000 and the directory at 900, a size of 200 is refused, as only 100 bytes are
  // left. After this, directory_end lies within the file.
  if (directory_offset > records_end || size > records_end - directory_offset) return NotAZip();
  directory_end = directory_offset + size;
  return {};
}

Result<Record> Reader::Impl::ReadRecord(uint64_t at) {
  Result<const uint8_t*> fixed = Bytes(at, kCentralSize);
  if (!fixed) return Fail(fixed.error());
  if (*fixed == nullptr || at + kCentralSize > directory_end || Le32(*fixed) != kCentralSignature) {
    return Fail(DamagedDirectory());
  }
  const uint8_t* h = *fixed;
  Record r;
  r.made_by = Le16(h + 4);
  r.flags = Le16(h + 8);
  r.method = Le16(h + 10);
  r.crc = Le32(h + 16);
  r.compressed = Le32(h + 20);
  r.uncompressed = Le32(h + 24);
  const size_t name_len = Le16(h + 28);
  const size_t extra_len = Le16(h + 30);
  const size_t comment_len = Le16(h + 32);
  const uint16_t disk = Le16(h + 34);
  r.external = Le32(h + 38);
  r.local_offset = Le32(h + 42);
  const size_t variable = name_len + extra_len + comment_len;
  r.next = at + kCentralSize + variable;
  if (r.next > directory_end) return Fail(DamagedDirectory());

  Result<const uint8_t*> rest = Bytes(at + kCentralSize, variable);
  if (!rest) return Fail(rest.error());
  if (*rest == nullptr) return Fail(DamagedDirectory());
  const char* name = reinterpret_cast<const char*>(*rest);
  r.name.assign(name, strnlen(name, name_len));
  r.name_len = name_len;
  if (!ApplyZip64(*rest + name_len, extra_len, r.uncompressed == kMax32, r.compressed == kMax32,
                  r.local_offset == kMax32, r)) {
    return Fail(DamagedDirectory());
  }
  if (disk != 0 && disk != kMax16) return Fail(Error::New("zip: archives on several disks are not supported"));
  return r;
}

// The directory's size bounds the walk, not the count: without a zip64 end
// record, archives of more than 65535 entries state a count that is cut to
// 16 bits or set to 0xFFFF. Past the count, only further directory records
// are taken (a signature record may close the directory).
Error Reader::Impl::Walk(const std::function<Error(uint64_t index, uint64_t at, const Record& r)>& step) {
  uint64_t at = directory_offset;
  uint64_t index = 0;
  for (; at < directory_end; ++index) {
    if (index >= entries) {
      Result<const uint8_t*> next = Bytes(at, 4);
      if (!next) return next.error();
      if (*next == nullptr || Le32(*next) != kCentralSignature) break;
    }
    Result<Record> r = ReadRecord(at);
    if (!r) return r.error();
    if (Error err = step(index, at, *r)) return err;
    at = r->next;
  }
  if (index < entries) return DamagedDirectory();
  return {};
}

// The local header of an entry, which must lie before the directory, with
// the entry's data after it.
Result<LocalHeader> Reader::Impl::ReadLocalHeader(const Record& r) {
  // The name is read with the fixed part, at the length the directory gives.
  std::vector<uint8_t> h(kLocalSize + r.name_len);
  Result<bool> ok = ReadAt(r.local_offset, h.data(), h.size());
  if (!ok) return Fail(EntryError(r.name, ok.error().Message()));
  if (!*ok || Le32(h.data()) != kLocalSignature) return Fail(EntryError(r.name, "damaged local header"));
  LocalHeader local;
  local.name_len = Le16(h.data() + 26);
  local.data_at = r.local_offset + kLocalSize + local.name_len + Le16(h.data() + 28);
  if (local.data_at > directory_offset || r.compressed > directory_offset - local.data_at) {
    return Fail(EntryError(r.name, "damaged local header"));
  }
  if (local.name_len != r.name_len) {
    h.resize(kLocalSize + local.name_len);
    ok = ReadAt(r.local_offset + kLocalSize, h.data() + kLocalSize, local.name_len);
    if (!ok) return Fail(EntryError(r.name, ok.error().Message()));
    if (!*ok) return Fail(EntryError(r.name, "damaged local header"));
  }
  const char* name = reinterpret_cast<const char*>(h.data() + kLocalSize);
  local.name.assign(name, strnlen(name, local.name_len));
  return local;
}

namespace {

// An entry whose local header names it otherwise than its directory record
// is damaged: what the archive holds under either name is not to be trusted.
Error CheckLocalName(const Record& r, const LocalHeader& local) {
  if (local.name_len == r.name_len && local.name == r.name) return {};
  return EntryError(r.name, "damaged local header (it names " + go_text::Quote(local.name) + ")");
}

}  // namespace

// Entries whose spans overlap would hand out the same data more than once
// (a small archive that unpacks to a disk's worth): the archive is damaged.
// Every span is held, 24 bytes each, sorted once: this runs only for
// archives whose directory does not list the entries in file order.
Error Reader::Impl::CheckSpansApart() {
  std::vector<Span> spans;
  Error err = Walk([&](uint64_t, uint64_t at, const Record& r) -> Error {
    Result<LocalHeader> local = ReadLocalHeader(r);
    if (!local) return local.error();
    spans.push_back({r.local_offset, local->data_at + r.compressed, at});
    return {};
  });
  if (err) return err;
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.record_at < b.record_at;
  });
  const Span* reach = nullptr;  // of the spans so far, the one that ends last
  for (const Span& s : spans) {
    if (reach != nullptr && s.start < reach->end) {
      Result<Record> later = ReadRecord(s.record_at);
      if (!later) return later.error();
      Result<Record> earlier = ReadRecord(reach->record_at);
      if (!earlier) return earlier.error();
      return EntryError(later->name, "its data overlaps that of entry " + go_text::Quote(earlier->name));
    }
    if (reach == nullptr || s.end > reach->end) reach = &s;
  }
  spans_apart = true;
  return {};
}

Error Reader::Impl::Pump(const Record& r, uint64_t data_at, ContentCheck& check) {
  if (in.empty()) in.resize(kInPiece);
  const bool deflated = r.method == kMethodDeflate;
  if (deflated) {
    if (out.empty()) out.resize(kOutPiece);
    if (!inflater) inflater = std::make_unique<inflate_state>();
    isal_inflate_init(inflater.get());
    inflater->crc_flag = ISAL_DEFLATE;
  }
  uint64_t left = r.compressed;
  if (deflated && left == 0) return {};  // no data at all: an empty entry, if it declares none
  for (;;) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
    if (n > 0) {
      Result<bool> ok = ReadAt(data_at, in.data(), n);
      if (!ok) return EntryError(r.name, ok.error().Message());
      if (!*ok) return EntryError(r.name, "unexpected end of data");
      data_at += n;
      left -= n;
    }
    if (!deflated) {
      if (n == 0) return {};
      if (Error err = check.Put(in.data(), n)) return err;
      continue;
    }
    inflate_state& s = *inflater;
    s.next_in = in.data();
    s.avail_in = static_cast<uint32_t>(n);
    // With no more input, what the inflater still holds comes out.
    do {
      s.next_out = out.data();
      s.avail_out = static_cast<uint32_t>(out.size());
      if (isal_inflate(&s) < 0) return EntryError(r.name, "invalid compressed data");
      if (Error err = check.Put(out.data(), out.size() - s.avail_out)) return err;
      if (s.block_state == ISAL_BLOCK_FINISH) return {};
    } while (s.avail_in > 0 || s.avail_out == 0);
    if (n == 0) return EntryError(r.name, "unexpected end of data");
  }
}

Reader::Reader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because deleting the Impl needs its full definition, which the header does not
// have.
Reader::~Reader() = default;

namespace {

Error NotRegular(const std::string& path) { return Error::New("open " + path + ": not a regular file"); }

}  // namespace

Result<std::unique_ptr<Reader>> Reader::Open(const std::string& path) {
  // Opening a pipe waits for a writer, and a device may act on being
  // opened: only a regular file is opened, and only without waiting.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail(PathError("open", path, errno));
  if (S_ISDIR(st.st_mode)) return Fail(PathError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return Fail(NotRegular(path));
  auto impl = std::make_unique<Impl>();
  impl->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (impl->fd < 0) return Fail(PathError("open", path, errno));
  if (::fstat(impl->fd, &st) != 0) return Fail(PathError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return Fail(PathError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return Fail(NotRegular(path));  // replaced since it was looked at
  impl->file_size = static_cast<uint64_t>(st.st_size);
  if (Error err = impl->FindDirectory()) return Fail(err);
  return std::unique_ptr<Reader>(new Reader(std::move(impl)));
}

Error Reader::ForEach(const std::function<Error(const Entry&)>& visit) {
  Impl& m = *impl_;
  // Until a walk got through, each entry's local header is checked before
  // it is visited. While the directory lists the entries in file order, each
  // span must start where the one before it ended, or later, which needs
  // nothing held; at the first entry out of that order all spans are
  // compared at once.
  const bool check = !m.spans_apart;
  bool in_file_order = check;
  uint64_t ordered_end = 0;
  Error err = m.Walk([&](uint64_t index, uint64_t at, const Record& r) -> Error {
    if (check) {
      Result<LocalHeader> local = m.ReadLocalHeader(r);
      if (!local) return local.error();
      if (in_file_order && r.local_offset < ordered_end) {
        if (Error overlap = m.CheckSpansApart()) return overlap;
        in_file_order = false;
      } else if (in_file_order) {
        ordered_end = local->data_at + r.compressed;
      }
      if (Error mismatch = CheckLocalName(r, *local)) return mismatch;
    }
    Entry e;
    e.index = index;
    e.name = r.name;
    e.size = r.uncompressed;
    e.directory_offset = at;
    ReadAttributes(r, e);
    return visit(e);
  });
  if (err) return err;
  m.spans_apart = true;
  return {};
}

Error Reader::Read(const Entry& entry, const std::function<Error(std::string_view)>& sink) {
  Impl& m = *impl_;
  Result<Record> r = m.ReadRecord(entry.directory_offset);
  if (!r) return r.error();
  if (r->flags & (kFlagEncrypted | kFlagStrongEncryption)) {
    return EntryError(r->name, "encrypted entries are not supported");
  }
  if (r->method != kMethodStored && r->method != kMethodDeflate) {
    return EntryError(r->name, fmt::format("compression method {} is not supported", r->method));
  }
  Result<LocalHeader> local = m.ReadLocalHeader(*r);
  if (!local) return local.error();
  if (Error err = CheckLocalName(*r, *local)) return err;
  ContentCheck check(entry.name, *r, sink);
  if (Error err = m.Pump(*r, local->data_at, check)) return err;
  return check.End();
}

}  // namespace vantrel::zip

#include "platform/zip/zip.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "platform/sys_error.h"

namespace vantrel::zip {

namespace {

constexpr uint8_t kOpsysMacOsx = 19;  // libzip has no name for it
constexpr uint32_t kMsdosReadOnly = 0x01;
constexpr uint32_t kMsdosDirectory = 0x10;
constexpr size_t kPieceSize = 64 * 1024;

Error ArchiveError(zip_error_t* err) {
  if (zip_error_code_zip(err) == ZIP_ER_NOZIP) return Error::New("zip: not a valid zip file");
  if (zip_error_code_zip(err) == ZIP_ER_CRC) return Error::New("zip: checksum error");
  return Error::New("zip: " + LowerFirstLetter(zip_error_strerror(err)));
}

Error ArchiveErrorCode(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  Error e = ArchiveError(&err);
  zip_error_fini(&err);
  return e;
}

// What the external attributes say of the entry, by the system that made it.
void ReadAttributes(::zip* za, Entry& e) {
  uint8_t opsys = 0;
  uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, e.Index, 0, &opsys, &attr) == 0) {
    if (opsys == ZIP_OPSYS_UNIX || opsys == kOpsysMacOsx) {
      const uint32_t mode = attr >> 16;
      e.Perm = mode & 0777;
      switch (mode & S_IFMT) {
        case 0:
        case S_IFREG:
          break;
        case S_IFDIR:
          e.IsDir = true;
          break;
        default:
          e.IsSpecial = true;
          break;
      }
    } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS || opsys == ZIP_OPSYS_VFAT) {
      e.Perm = (attr & kMsdosReadOnly) ? 0444 : 0666;
      if (attr & kMsdosDirectory) e.IsDir = true;
    }
  }
  if (!e.Name.empty() && e.Name.back() == '/') e.IsDir = true;
}

}  // namespace

Result<std::unique_ptr<Reader>> Reader::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Fail(PathError("stat", path, err));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(PathError("read", path, EISDIR));
  }
  // An empty file holds no end-of-directory record, so it is no archive;
  // libzip would take it for an empty one.
  if (st.st_size == 0) {
    ::close(fd);
    return Fail(ArchiveErrorCode(ZIP_ER_NOZIP));
  }
  int code = 0;
  ::zip* za = zip_fdopen(fd, ZIP_RDONLY, &code);
  if (za == nullptr) {
    ::close(fd);  // zip_fdopen keeps the descriptor only on success
    return Fail(ArchiveErrorCode(code));
  }
  const zip_int64_t n = zip_get_num_entries(za, 0);
  std::vector<Entry> entries;
  entries.reserve(n > 0 ? static_cast<size_t>(n) : 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st_entry;
    zip_stat_init(&st_entry);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st_entry) != 0) {
      Error err = ArchiveError(zip_get_error(za));
      zip_discard(za);
      return Fail(err);
    }
    Entry e;
    e.Index = static_cast<uint64_t>(i);
    e.Name = (st_entry.valid & ZIP_STAT_NAME) && st_entry.name ? st_entry.name : "";
    e.Size = (st_entry.valid & ZIP_STAT_SIZE) ? st_entry.size : 0;
    ReadAttributes(za, e);
    entries.push_back(std::move(e));
  }
  return std::unique_ptr<Reader>(new Reader(za, std::move(entries)));
}

Reader::~Reader() {
  if (archive_ != nullptr) zip_discard(archive_);  // read-only: nothing to write back
}

Error Reader::Read(const Entry& entry, const std::function<Error(std::string_view)>& sink) {
  zip_file_t* f = zip_fopen_index(archive_, entry.Index, 0);
  if (f == nullptr) return ArchiveError(zip_get_error(archive_));
  std::string buf(kPieceSize, '\0');
  Error result;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
    if (n < 0) {
      result = ArchiveError(zip_file_get_error(f));
      break;
    }
    if (n == 0) break;
    if (Error err = sink(std::string_view(buf.data(), static_cast<size_t>(n)))) {
      result = err;
      break;
    }
  }
  const int close_code = zip_fclose(f);
  if (!result && close_code != 0) result = ArchiveErrorCode(close_code);
  return result;
}

}  // namespace vantrel::zip

/*
 * Builds zip archives through minizip from entries in memory or from a directory tree. The
 * ZipEntry factories fill in names, contents and attributes, ZipWriter::Add turns each entry into
 * one archive member, and Close writes the central directory. An entry with a declared size takes
 * its own route through Add, which deflates the data here and tells minizip what size to record.
 * Above 65535 entries Close reopens the finished file to insert the zip64 end records.
 */
#include "tests/support/zip_builder.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <minizip/zip.h>

namespace vantrel::test {

namespace {

constexpr unsigned long kMadeByVersion = 30u;
constexpr unsigned long kMadeByMsdos = 20u;
// General purpose bit 11 marks the entry's name as UTF-8.
constexpr unsigned long kFlagUtf8 = 1u << 11;
constexpr int kMemLevel = 8;

// Raw deflate of `content` at `level`.
std::string RawDeflate(const std::string& content, int level) {
  z_stream z{};
  // Negative window bits leave out the zlib header and trailer, since a zip member holds a bare
  // deflate stream.
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(content.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace

ZipEntry ZipEntry::File(std::string name, std::string content, uint32_t perm) {
  return ZipEntry{.name = std::move(name), .content = std::move(content), .unix_mode = 0100000 | perm};
}

ZipEntry ZipEntry::Dir(std::string name) { return ZipEntry{.name = std::move(name), .content = "", .unix_mode = 040755}; }

ZipEntry ZipEntry::Symlink(std::string name, std::string target) {
  return ZipEntry{.name = std::move(name), .content = std::move(target), .unix_mode = 0120777};
}

ZipEntry ZipEntry::Msdos(std::string name, std::string content, uint32_t attributes) {
  return ZipEntry{.name = std::move(name),
                  .content = std::move(content),
                  .attributes = Attributes::kMsdos,
                  .msdos_attributes = attributes};
}

ZipEntry ZipEntry::Special(std::string name, uint32_t type_bits) {
  return ZipEntry{.name = std::move(name), .content = "", .unix_mode = type_bits | 0644};
}

ZipWriter::ZipWriter(const std::filesystem::path& zip_path, int level)
    : path_(zip_path), level_(level), zip_(zipOpen64(zip_path.c_str(), APPEND_STATUS_CREATE)) {
  if (zip_ == nullptr) throw std::runtime_error("zipOpen64 " + zip_path.string());
}

// A destructor must not throw, so a failed close goes unreported here, and adding the zip64
// records is left to Close.
ZipWriter::~ZipWriter() {
  if (zip_ != nullptr) zipClose(static_cast<zipFile>(zip_), nullptr);
}

void ZipWriter::Add(const ZipEntry& e) {
  auto* zf = static_cast<zipFile>(zip_);
  zip_fileinfo info{};
  // A fixed time keeps archives independent of the clock; months count from 0, so this is 2
  // January 2024, 03:04:05.
  info.tmz_date = {.tm_sec = 5, .tm_min = 4, .tm_hour = 3, .tm_mday = 2, .tm_mon = 0, .tm_year = 2024};
  unsigned long made_by = static_cast<unsigned long>(e.unix_maker) << 8 | kMadeByVersion;
  if (e.attributes == ZipEntry::Attributes::kUnix) {
    // The mode sits in the upper half: 0100644 is 0x81A4, stored as 0x81A40000.
    info.external_fa = static_cast<uLong>(e.unix_mode) << 16;
  } else {
    made_by = kMadeByMsdos;
    info.external_fa = e.msdos_attributes;
  }
  const bool ascii = std::all_of(e.name.begin(), e.name.end(), [](char c) { return (c & 0x80) == 0; });
  const int method = e.content.empty() ? 0 : Z_DEFLATED;
  // Raw mode makes minizip take the bytes as they are, and the size and checksum from the caller,
  // so a declared size can differ from the real one.
  const bool raw = e.declared_size.has_value();
  const uint64_t size = e.declared_size.value_or(e.content.size());
  // 0xFFFFFFFF itself is the zip64 marker in a 32-bit size field, so that value already needs the
  // wide form.
  const int zip64 = size >= std::numeric_limits<uint32_t>::max() ? 1 : 0;
  if (zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level_, raw ? 1 : 0,
                              -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY, nullptr, 0, made_by,
                              ascii ? 0 : kFlagUtf8, zip64) != ZIP_OK) {
    throw std::runtime_error("zipOpenNewFileInZip " + e.name);
  }
  const std::string data = raw && method == Z_DEFLATED ? RawDeflate(e.content, level_) : e.content;
  if (!data.empty() && zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK) {
    throw std::runtime_error("zipWriteInFileInZip " + e.name);
  }
  // The checksum is that of the real content: for "hello" declared as 1000 bytes, the size alone
  // is untrue.
  const int rc = raw ? zipCloseFileInZipRaw64(
                           zf, size, crc32(0, reinterpret_cast<const Bytef*>(e.content.data()),
                                           static_cast<uInt>(e.content.size())))
                     : zipCloseFileInZip(zf);
  if (rc != ZIP_OK) throw std::runtime_error("zipCloseFileInZip " + e.name);
  ++entries_;
}

void ZipWriter::Close() {
  auto* zf = static_cast<zipFile>(zip_);
  // Cleared before the close, so that a throw below does not make the destructor close the handle
  // again.
  zip_ = nullptr;
  if (zipClose(zf, nullptr) != ZIP_OK) throw std::runtime_error("zipClose " + path_.string());
  if (entries_ > 0xFFFF) AddZip64End();
}

// minizip marks the count of more than 65535 entries as deferred to a zip64
// end record but writes none: the records go in before the end record.
void ZipWriter::AddZip64End() {
  std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
  // Close passes no archive comment, so the end record is exactly the last 22 bytes.
  f.seekg(-22, std::ios::end);
  const auto end_at = static_cast<uint64_t>(f.tellg());
  std::string end(22, '\0');
  f.read(end.data(), 22);
  auto le = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(end[at + static_cast<size_t>(i)]);
    return v;
  };
  if (le(0, 4) != 0x06054b50) throw std::runtime_error("no end record in " + path_.string());
  const uint64_t size = le(12, 4);
  const uint64_t offset = le(16, 4);
  std::string b;
  auto put = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  // The zip64 end record: 44 is its length after the signature and the length field (56 - 12), 45
  // means version 4.5, the zeros are disk numbers.
  put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
  put(entries_, 8), put(entries_, 8), put(size, 8), put(offset, 8);
  put(0x07064b50, 4), put(0, 4), put(end_at, 8), put(1, 4);
  // The old end record follows the 56 + 20 new bytes; writing from end_at overwrites it, and the
  // file grows by 76.
  b += end;
  f.seekp(static_cast<std::streamoff>(end_at));
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
  if (!f) throw std::runtime_error("cannot write the zip64 end of " + path_.string());
}

void WriteZip(const std::filesystem::path& zip_path, const std::vector<ZipEntry>& entries) {
  ZipWriter w(zip_path);
  for (const ZipEntry& e : entries) w.Add(e);
  w.Close();
}

void WriteZipOfTree(const std::filesystem::path& zip_path, const std::filesystem::path& root, int level,
                    const std::vector<ZipEntry>& extra) {
  std::vector<std::filesystem::path> paths;
  for (const auto& it : std::filesystem::recursive_directory_iterator(root)) paths.push_back(it.path());
  // Sorting puts a directory before what it holds ("a" before "a/b") and makes the order
  // independent of the file system's listing.
  std::sort(paths.begin(), paths.end());
  ZipWriter w(zip_path, level);
  for (const auto& p : paths) {
    std::string name = std::filesystem::relative(p, root).generic_string();
    if (std::filesystem::is_directory(p)) {
      w.Add(ZipEntry::Dir(name + "/"));
    } else {
      std::ifstream in(p, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      w.Add(ZipEntry::File(std::move(name), ss.str()));
    }
  }
  for (const ZipEntry& e : extra) w.Add(e);
  w.Close();
}

}  // namespace vantrel::test

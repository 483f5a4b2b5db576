/*
 * Edits the bytes of a finished zip in memory to produce archives that a normal writer would not.
 * The constructor loads the whole file, the editing methods find their place from the end record
 * through the central directory, and Save writes the result back over the same path. Until Save
 * runs, the file on disk stays as it was.
 */
#include "tests/support/zip_patch.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace vantrel::test {

namespace {

constexpr std::string_view kCentralSignature("PK\x01\x02", 4);
constexpr std::string_view kEndSignature("PK\x05\x06", 4);
constexpr size_t kCentralSize = 46;

}  // namespace

ZipPatch::ZipPatch(std::filesystem::path zip) : path_(std::move(zip)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path_.string());
  bytes.assign(std::istreambuf_iterator<char>(in), {});
}

// Little-endian, built from the highest byte down: the bytes 2c 01 with n = 2 give 0x012c, which
// is 300.
uint64_t ZipPatch::Get(size_t at, int n) const {
  if (at + static_cast<size_t>(n) > bytes.size()) throw std::runtime_error("zip patch: read past the end");
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

void ZipPatch::Put(size_t at, uint64_t v, int n) {
  if (at + static_cast<size_t>(n) > bytes.size()) throw std::runtime_error("zip patch: write past the end");
  for (int i = 0; i < n; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

size_t ZipPatch::EndRecord() const {
  // The builder writes no archive comment: the end record closes the file.
  const size_t at = bytes.size() < 22 ? std::string::npos : bytes.size() - 22;
  if (at == std::string::npos || bytes.compare(at, 4, kEndSignature) != 0) {
    throw std::runtime_error("no end record in " + path_.string());
  }
  return at;
}

// Walks the directory from the offset in the end record; each step skips the fixed part, name,
// extra field and comment. With duplicate names the first record wins.
size_t ZipPatch::CentralRecord(std::string_view name) const {
  const size_t end = EndRecord();
  for (size_t at = static_cast<size_t>(Get(end + 16, 4)); at < end;) {
    if (bytes.compare(at, 4, kCentralSignature) != 0) throw std::runtime_error("zip patch: damaged directory");
    const auto name_len = static_cast<size_t>(Get(at + 28, 2));
    if (bytes.compare(at + kCentralSize, name_len, name) == 0 && name_len == name.size()) return at;
    at += kCentralSize + name_len + Get(at + 30, 2) + Get(at + 32, 2);
  }
  throw std::runtime_error("no entry named " + std::string(name) + " in " + path_.string());
}

size_t ZipPatch::LocalHeader(std::string_view name) const {
  return static_cast<size_t>(Get(CentralRecord(name) + 42, 4));
}

// The local header keeps the old name, so the two disagree afterwards. An equal length means that
// no offset moves.
void ZipPatch::RenameInDirectory(std::string_view name, std::string_view new_name) {
  if (new_name.size() != name.size()) throw std::runtime_error("zip patch: a new name must keep the length");
  bytes.replace(CentralRecord(name) + kCentralSize, name.size(), new_name);
}

void ZipPatch::BreakChecksum(std::string_view name) {
  const size_t central = CentralRecord(name);
  // The XOR flips bits in every byte, so the value surely changes. Both headers get the same one
  // and disagree just with the data.
  const uint64_t crc = Get(central + 16, 4) ^ 0x5a5a5a5a;
  Put(central + 16, crc, 4);
  Put(LocalHeader(name) + 14, crc, 4);
}

void ZipPatch::AddDirectoryCopies(std::string_view name, size_t copies,
                                  const std::function<std::string(size_t)>& name_of) {
  const size_t central = CentralRecord(name);
  const size_t record_len = kCentralSize + name.size() + Get(central + 30, 2) + Get(central + 32, 2);
  // Each copy keeps the original's local header offset, so all of them share one member's data and
  // only the directory grows.
  const std::string record = bytes.substr(central, record_len);
  const size_t end = EndRecord();
  std::string added;
  for (size_t i = 0; i < copies; ++i) {
    std::string copy = record;
    const std::string copy_name = name_of(i);
    copy.replace(kCentralSize, name.size(), copy_name);
    copy[28] = static_cast<char>(copy_name.size());
    copy[29] = static_cast<char>(copy_name.size() >> 8);
    added += copy;
  }
  const uint64_t entries = Get(end + 10, 2) + copies;
  // Checked before the insertion, so a throw here leaves the bytes unchanged.
  if (entries > 0xFFFF) throw std::runtime_error("zip patch: too many entries for a plain end record");
  const size_t directory_end = static_cast<size_t>(Get(end + 16, 4) + Get(end + 12, 4));
  bytes.insert(directory_end, added);
  // The insertion pushes the end record back but leaves the directory's start in place, so its
  // offset field stays valid. Two copies of 50 bytes add 2 to both counts and 100 to the size.
  const size_t moved_end = end + added.size();
  Put(moved_end + 8, entries, 2);
  Put(moved_end + 10, entries, 2);
  Put(moved_end + 12, Get(moved_end + 12, 4) + added.size(), 4);
}

void ZipPatch::ReverseDirectory() {
  const size_t end = EndRecord();
  const auto start = static_cast<size_t>(Get(end + 16, 4));
  const size_t directory_end = start + static_cast<size_t>(Get(end + 12, 4));
  std::vector<std::string> records;
  for (size_t at = start; at < directory_end;) {
    const size_t len = kCentralSize + Get(at + 28, 2) + Get(at + 30, 2) + Get(at + 32, 2);
    records.push_back(bytes.substr(at, len));
    at += len;
  }
  std::string reversed;
  for (auto it = records.rbegin(); it != records.rend(); ++it) reversed += *it;
  // The same records in another order take the same space, so the end record needs no change.
  bytes.replace(start, reversed.size(), reversed);
}

void ZipPatch::Save() const {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path_.string());
}

}  // namespace vantrel::test

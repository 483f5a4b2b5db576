/*
 * Converts UUIDs between text and 16 bytes, makes random ones and hashes them. Parse picks the
 * form by the length of the text alone, strips a prefix or braces and leaves the digits to
 * ReadHex, which relies on that length to stay inside the text. String writes the one form with
 * dashes, which Parse reads back to the same bytes.
 */
#include "platform/uuid.h"

#include <cstring>

#include <openssl/err.h>
#include <openssl/rand.h>

#include "platform/fatal.h"
#include "platform/go_text.h"

namespace vantrel {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads 32 hex digits; `dashed` expects the dashes of the 36-character form.
Result<Uuid> ReadHex(std::string_view s, bool dashed) {
  const Error bad = Error::New("invalid UUID format");
  std::array<uint8_t, 16> bytes{};
  size_t pos = 0;
  for (size_t i = 0; i < 16; ++i) {
    // The dashes stand before bytes 4, 6, 8 and 10, which are text positions 8, 13, 18 and 23.
    if (dashed && (i == 4 || i == 6 || i == 8 || i == 10)) {
      if (s[pos] != '-') return Fail(bad);
      ++pos;
    }
    // No bounds check is needed here: 16 pairs take 32 characters, plus 4 dashes when dashed,
    // which is exactly the length that Parse lets through.
    const int hi = HexValue(s[pos]);
    const int lo = HexValue(s[pos + 1]);
    if (hi < 0 || lo < 0) return Fail(bad);
    // For "6b", hi is 6 and lo is 11, which gives 0x6b.
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    pos += 2;
  }
  return Uuid(bytes);
}

}  // namespace

Result<Uuid> Uuid::Parse(std::string_view text) {
  switch (text.size()) {
    case 36:
      return ReadHex(text, true);
    case 36 + 9:
      if (!IEquals(text.substr(0, 9), "urn:uuid:")) {
        return Fail(Errorf("invalid urn prefix: {}", go_text::Quote(text.substr(0, 9))));
      }
      return ReadHex(text.substr(9), true);
    case 36 + 2:
      if (text.front() != '{' || text.back() != '}') return Fail(Error::New("invalid UUID format"));
      return ReadHex(text.substr(1, 36), true);
    case 32:
      return ReadHex(text, false);
    default:
      return Fail(Errorf("invalid UUID length: {}", text.size()));
  }
}

Uuid Uuid::New() {
  std::array<uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    Fatal(fmt::format("uuid: no random source: {}", ERR_error_string(ERR_get_error(), nullptr)));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(bytes);
}

std::string Uuid::String() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes_[i] >> 4];
    out += kHex[bytes_[i] & 0x0F];
  }
  return out;
}

bool Uuid::IsNil() const { return *this == Uuid(); }

}  // namespace vantrel

size_t std::hash<vantrel::Uuid>::operator()(const vantrel::Uuid& u) const noexcept {
  uint64_t a, b;
  // Copying the bytes avoids an unaligned read. The halves are taken in the byte order of the
  // machine, so hash values must not be stored or sent elsewhere.
  std::memcpy(&a, u.Bytes().data(), 8);
  std::memcpy(&b, u.Bytes().data() + 8, 8);
  return static_cast<size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL + (a << 6) + (a >> 2)));
}

// The SSH wire encoding (RFC 4251): uint32, length-prefixed strings and
// mpints, which make up the canonical public-key blobs that the key-pair
// check compares, and the body of OpenSSH private-key files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cert {

class SshWriter {
 public:
  void Uint32(uint32_t v);
  void String(std::string_view s);
  // A non-negative integer from its big-endian magnitude (leading zeros
  // allowed): minimal two's complement, a zero byte first when the top bit
  // is set, empty for zero.
  void Mpint(std::string_view magnitude);
  const std::string& Bytes() const { return out_; }

 private:
  std::string out_;
};

// Reads values in order; every read fails (none) once the data runs out.
class SshReader {
 public:
  explicit SshReader(std::string_view data) : data_(data) {}
  std::optional<uint32_t> Uint32();
  std::optional<std::string_view> String();
  // The magnitude of a non-negative mpint; negative values fail.
  std::optional<std::string_view> Mpint();
  std::string_view Rest() const { return data_; }

 private:
  std::string_view data_;
};

}  // namespace vantrel::cert

// UUIDs: 16 bytes in memory, 36-character lower-case text with dashes on the
// wire and in files.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/error.h"

namespace vantrel {

class Uuid {
 public:
  Uuid() = default;  // the nil UUID (all zero)
  explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

  // Reads the 36-character form (either case); also the 32-hex-digit form,
  // the "urn:uuid:" prefix and braces, as common UUID parsers accept.
  static Result<Uuid> Parse(std::string_view text);
  // A random (version 4) UUID.
  static Uuid New();

  std::string String() const;  // lower case, with dashes
  bool IsNil() const;
  const std::array<uint8_t, 16>& Bytes() const { return bytes_; }

  auto operator<=>(const Uuid&) const = default;

 private:
  std::array<uint8_t, 16> bytes_{};
};

}  // namespace vantrel

template <>
struct std::hash<vantrel::Uuid> {
  size_t operator()(const vantrel::Uuid& u) const noexcept;
};

// {} prints the 36-character text; {:.8} its first 8 characters.
template <>
struct fmt::formatter<vantrel::Uuid> : fmt::formatter<std::string_view> {
  auto format(const vantrel::Uuid& u, fmt::format_context& ctx) const {
    std::string s = u.String();
    return fmt::formatter<std::string_view>::format(s, ctx);
  }
};

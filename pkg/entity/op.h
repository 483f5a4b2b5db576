// The kind of a write: a bit set of five kinds, with the text forms that
// hooks and error messages show ("OpCreate", ..., "Op(3)" for any other set).
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace vantrel::entity {

class Op {
 public:
  constexpr Op() = default;
  constexpr explicit Op(uint32_t bits) : bits_(bits) {}

  // True when the kinds meet (one bit in common).
  constexpr bool Is(Op other) const { return (bits_ & other.bits_) != 0; }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr Op operator|(Op other) const { return Op(bits_ | other.bits_); }
  auto operator<=>(const Op&) const = default;

  std::string String() const;

 private:
  uint32_t bits_ = 0;
};

inline constexpr Op OpCreate{1};
inline constexpr Op OpUpdate{2};
inline constexpr Op OpUpdateOne{4};
inline constexpr Op OpDelete{8};
inline constexpr Op OpDeleteOne{16};

}  // namespace vantrel::entity

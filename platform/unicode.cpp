/*
 * Decodes one UTF-8 sequence at a time and looks code points up in a table of printable ranges.
 */
#include "platform/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vantrel::unicode {

namespace {

struct Range {
  uint32_t lo;
  uint32_t hi;
};

constexpr Range kPrintable[] = {
#include "platform/unicode_print_table.inc"
};

}  // namespace

DecodedRune DecodeRune(std::string_view s) {
  if (s.empty()) return {kReplacementChar, 0, false};
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) return {b0, 1, true};

  size_t need;
  char32_t r;
  char32_t min;
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 only values past U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, r = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacementChar, 1, false};
  }
  if (s.size() < need + 1) return {kReplacementChar, 1, false};
  for (size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return {kReplacementChar, 1, false};
    r = (r << 6) | (b & 0x3F);
  }
  // min rejects overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below
  // 0x800.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {kReplacementChar, 1, false};
  return {r, need + 1, true};
}

bool IsPrint(char32_t r) {
  // The search needs the ranges sorted and disjoint. It finds the first range starting after r, so
  // only the one before it can contain r.
  const auto* it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), static_cast<uint32_t>(r),
                                    [](uint32_t v, const Range& range) { return v < range.lo; });
  if (it == std::begin(kPrintable)) return false;
  return r <= std::prev(it)->hi;
}

}  // namespace vantrel::unicode

// UTF-8 decoding and the printable-rune test that the text forms share
// (quoting for messages and escaping for JSON treat bad bytes alike).
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel::unicode {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
  char32_t rune = kReplacementChar;
  size_t width = 0;  // bytes taken; 1 for an invalid byte
  bool valid = false;
};

// Decodes the first rune of `s`. An invalid or truncated sequence, an
// overlong form, a surrogate or a value past U+10FFFF yields an invalid rune
// of width 1, so a caller steps over bad input one byte at a time. An empty
// text gives width 0.
DecodedRune DecodeRune(std::string_view s);

// Letters, marks, numbers, punctuation, symbols and the ASCII space; other
// spaces, controls, format characters, surrogates, private-use and
// unassigned code points are not printable.
bool IsPrint(char32_t r);

}  // namespace vantrel::unicode

/*
 * Checks DecodeRune and IsPrint against tables of text and code points. A decode is judged by
 * three results together: the rune, the number of bytes it took, and whether those bytes were well
 * formed.
 */
#include "platform/unicode.h"

#include <string>

#include <gtest/gtest.h>

namespace vantrel::unicode {
namespace {

TEST(UnicodeTest, DecodeRune) {
  struct Case {
    std::string in;
    char32_t rune;
    size_t width;
    bool valid;
  };
  // Malformed input expects width 1 however long the sequence is, and empty input width 0. The
  // valid flag tells a U+FFFD that stands in the text (width 3) from a failed decode.
  const Case cases[] = {
      {"", kReplacementChar, 0, false},
      {"a", 'a', 1, true},
      {std::string(1, '\0'), 0, 1, true},
      {"é", 0xE9, 2, true},
      {"\u20ac", 0x20AC, 3, true},
      {"\U0001F600", 0x1F600, 4, true},
      {"\U0010FFFF", 0x10FFFF, 4, true},
      {"\uFFFD", 0xFFFD, 3, true},
      {"\x80", kReplacementChar, 1, false},         // continuation byte first
      {"\xc3", kReplacementChar, 1, false},         // truncated
      {"\xe2\x82x", kReplacementChar, 1, false},    // bad continuation
      {"\xc0\xaf", kReplacementChar, 1, false},     // overlong
      {"\xe0\x80\xaf", kReplacementChar, 1, false}, // overlong
      {"\xed\xa0\x80", kReplacementChar, 1, false}, // surrogate
      {"\xf4\x90\x80\x80", kReplacementChar, 1, false},  // past U+10FFFF
      {"\xf8\x88\x80\x80\x80", kReplacementChar, 1, false},
  };
  for (const Case& c : cases) {
    const DecodedRune r = DecodeRune(c.in);
    EXPECT_EQ(r.rune, c.rune) << c.in;
    EXPECT_EQ(r.width, c.width) << c.in;
    EXPECT_EQ(r.valid, c.valid) << c.in;
  }
}

TEST(UnicodeTest, IsPrint) {
  for (char32_t r : {U' ', U'~', U'a', U'\u00a1', U'\u00e9', U'\u263a', U'\u3042', U'\U0001F600', U'\uFFFD'}) {
    EXPECT_TRUE(IsPrint(r)) << static_cast<uint32_t>(r);
  }
  // The ASCII space prints, but U+00A0 and U+3000 do not. The last two values are given as numbers
  // because a surrogate and a value past U+10FFFF have no character literal.
  for (char32_t r : {U'\0', U'\x1f', U'\x7f', U'\u0085', U'\u00a0', U'\u00ad', U'\u2028', U'\u3000', U'\ue000',
                     U'\U000E0001', U'\U0010FFFF', char32_t{0xD800}, char32_t{0x110000}}) {
    EXPECT_FALSE(IsPrint(r)) << static_cast<uint32_t>(r);
  }
}

}  // namespace
}  // namespace vantrel::unicode

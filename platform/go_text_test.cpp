#include "platform/go_text.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vantrel::go_text {
namespace {

using namespace std::chrono_literals;

TEST(GoTextTest, Durations) {
  struct Case {
    Duration d;
    std::string text;
  };
  // 999999999ns is the last value printed in ms, and 1s starts the hour, minute and second form.
  // The last two rows differ in their final digit, 807 against 808, because the smallest int64_t
  // has a magnitude one larger than the maximum.
  const Case cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1us, "1µs"},
      {1500ns, "1.5µs"},
      {1ms + 1ns, "1.000001ms"},
      {350ms, "350ms"},
      {999999999ns, "999.999999ms"},
      {1s, "1s"},
      {1250ms, "1.25s"},
      {62500ms, "1m2.5s"},
      {60s, "1m0s"},
      {2h, "2h0m0s"},
      {3661s + 1ns, "1h1m1.000000001s"},
      {-3s, "-3s"},
      {-1500ns, "-1.5µs"},
      {-42ns, "-42ns"},
      {Duration(std::numeric_limits<int64_t>::max()), "2562047h47m16.854775807s"},
      {Duration(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.d), c.text) << c.d.count();
}

TEST(GoTextTest, FloatDefaultForm) {
  struct Case {
    double v;
    std::string text;
  };
  // 0.0001 and 999999 lie on the plain side of the form switch, 0.00001 and 1e6 on the exponent
  // side. 5e-324 and the largest double are the ends of the positive range and need three exponent
  // digits.
  const Case cases[] = {
      {3, "3"},
      {1.5, "1.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0, "0"},
      {-0.0, "-0"},
      {123456, "123456"},
      {999999, "999999"},
      {1e6, "1e+06"},
      {2500000, "2.5e+06"},
      {123456789, "1.23456789e+08"},
      {1e20, "1e+20"},
      {1e21, "1e+21"},
      {0.0001, "0.0001"},
      {0.000123, "0.000123"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {1.0 / 3, "0.3333333333333333"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.v), c.text) << c.text;
}

TEST(GoTextTest, FloatExplicitForms) {
  // One digit with the point at 22 gets 21 zeros appended.
  EXPECT_EQ(FormatFloat(1e21, 'f'), "1000000000000000000000");
  // Shortest digits, then zeros: not the exact binary value.
  EXPECT_EQ(FormatFloat(123456789012345678.0, 'f'), "123456789012345680");
  // The default form would turn to an exponent at this size; 'f' must not.
  EXPECT_EQ(FormatFloat(0.000001, 'f'), "0.000001");
  EXPECT_EQ(FormatFloat(-1.25, 'f'), "-1.25");
  EXPECT_EQ(FormatFloat(1e-7, 'e'), "1e-07");
  EXPECT_EQ(FormatFloat(12345, 'e'), "1.2345e+04");
  EXPECT_EQ(FormatFloat(0, 'e'), "0e+00");
  EXPECT_EQ(FormatFloat(2500000, 'g'), "2.5e+06");
}

TEST(GoTextTest, Quote) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The expected texts are mostly raw strings, so a backslash there is a real output character.
  // The row of control bytes passes its length because it starts with NUL, which would otherwise
  // end the text. The invalid rows cover a stray byte, a cut-off sequence, a surrogate, an
  // overlong form and a value above U+10FFFF.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"Fran & Freddie's Diner\t\u263a\"", R"("\"Fran & Freddie's Diner\t☺\"")"},
      {R"(back\slash)", R"("back\\slash")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      // Invalid UTF-8: every bad byte on its own, in lower-case hex.
      {"\xff", R"("\xff")"},
      {"a\xe2\x82", R"("a\xe2\x82")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      // Printable runes stay as they are, a well-formed U+FFFD included.
      {"é日本\U0001F600\uFFFD", "\"é日本\U0001F600\uFFFD\""},
      // Runes that are not printable.
      {"\u00a0", R"("\u00a0")"},
      {"\u00ad", R"("\u00ad")"},
      {"\u2028", R"("\u2028")"},
      {"\u0378", R"("\u0378")"},
      {"\ue000", R"("\ue000")"},
      {"\u200b", R"("\u200b")"},
      {"\U000E0001", R"("\U000e0001")"},
      {"\U0010FFFF", R"("\U0010ffff")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.out) << c.out;
}

// Only what a terminal acts on is escaped: C0, DEL, C1 and the bad bytes a
// C1 control may hide in; everything else reads as it stands.
TEST(GoTextTest, EscapeControls) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain/dir name #1+x.db", "plain/dir name #1+x.db"},
      {R"("quoted" and back\slash)", R"("quoted" and back\slash)"},
      {"é日本\U0001F600 \u00a0\u200b", "é日本\U0001F600 \u00a0\u200b"},
      {"\x1b[2J\x1b[Hfake\n", R"(\x1b[2J\x1b[Hfake\n)"},
      {"\a\b\f\r\t\v", R"(\a\b\f\r\t\v)"},
      {std::string("a\0" "b\x7f", 4), R"(a\x00b\x7f)"},
      {"\u0085\u009b2J", R"(\u0085\u009b2J)"},  // C1, well-formed
      {"\x9b" "2J\xff\xc0\xaf", R"(\x9b2J\xff\xc0\xaf)"},  // bad bytes
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.out;
}

TEST(GoTextTest, PlusV) {
  EXPECT_EQ(PlusV().Str(), "{}");
  // A space inside a value is not quoted, and an empty value still leaves its name and colon.
  EXPECT_EQ(PlusV().Field("Name", "a b").Field("Count", "7").Field("Empty", "").Str(), "{Name:a b Count:7 Empty:}");
}

}  // namespace
}  // namespace vantrel::go_text

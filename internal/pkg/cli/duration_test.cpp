/*
 * Runs ParseDuration over texts with known results and over texts it must refuse. The two lists
 * meet at the upper limit: 9223372036854775807ns is accepted and one nanosecond more is not.
 */
#include "internal/pkg/cli/duration.h"

#include <gtest/gtest.h>

namespace vantrel::internal::cli {
namespace {

using namespace std::chrono_literals;

TEST(DurationTest, ParsesAndRejects) {
  struct Case {
    const char* text;
    Duration want;
  };
  std::vector<Case> good = {
      {"0", 0ns},      {"3s", 3s},          {"+5s", 5s},       {"-1.5h", -90min},     {"1m30s", 90s},
      {"300ms", 300ms}, {"1.25s", 1250ms},  {"2us", 2us},      {"2\xC2\xB5s", 2us},   {".5s", 500ms},
      {"1h2m3s4ms5us6ns", 1h + 2min + 3s + 4ms + 5us + 6ns}, {"9223372036854775807ns", Duration::max()},
  };
  for (const Case& c : good) {
    auto d = ParseDuration(c.text);
    ASSERT_TRUE(d) << c.text << ": " << d.error().Message();
    EXPECT_EQ(*d, c.want) << c.text;
  }
  // "1.s." fails only at its last dot, since "1.s" alone is a valid second.
  for (const char* bad : {"", "3", "s", "1x", "1.s.", "-", ".s", "9223372036854775808ns", "3 s"}) {
    EXPECT_FALSE(ParseDuration(bad)) << bad;
  }
}

}  // namespace
}  // namespace vantrel::internal::cli

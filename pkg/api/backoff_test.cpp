#include "pkg/api/backoff.h"

#include <gtest/gtest.h>

namespace vantrel::api {
namespace {

using namespace std::chrono_literals;

TEST(BackoffTest, DelayRangesByAttempt) {
  auto b = NewExponentialBackoffWithJitter(3s, 60s);
  EXPECT_EQ(b.Duration, 3s);
  EXPECT_EQ(b.BackoffLimit, 60s);
  EXPECT_EQ(b.JitterLimit, 3s);
  struct Case {
    int64_t n;
    std::chrono::nanoseconds low;
  };
  const Case cases[] = {{0, 0s},   {1, 3s},   {2, 6s},   {3, 12s},  {4, 24s},
                        {5, 48s},  {6, 60s},  {40, 60s}, {5000, 60s}};
  for (const Case& c : cases) {
    for (int i = 0; i < 200; ++i) {
      std::chrono::nanoseconds d = b.Get(c.n);
      ASSERT_GE(d, c.low) << c.n;
      ASSERT_LT(d, c.low + 3s) << c.n;
    }
  }
  EXPECT_EQ(b.Get(-1), 0s);
  EXPECT_EQ(b.Get(-100), 0s);
}

TEST(BackoffTest, JitterSpreadsAcrossItsRange) {
  auto b = NewExponentialBackoffWithJitter(1s, 60s);
  std::chrono::nanoseconds lo = 1s, hi = 0s;
  for (int i = 0; i < 2000; ++i) {
    std::chrono::nanoseconds d = b.Get(0);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  EXPECT_LT(lo, 50ms);
  EXPECT_GT(hi, 950ms);
}

}  // namespace
}  // namespace vantrel::api

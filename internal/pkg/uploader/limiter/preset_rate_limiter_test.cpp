/*
 * Runs the preset and the no-op limiter through their public calls and checks elapsed time, errors
 * and log text. An Error tests true when it is set, so EXPECT_FALSE around Acquire asserts
 * success.
 */
#include "internal/pkg/uploader/limiter/preset_rate_limiter.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/pkg/uploader/engine_test_fixtures.h"
#include "internal/pkg/uploader/limiter/nop_rate_limiter.h"
#include "pkg/log/log.h"

namespace vantrel::limiter {
namespace {

using test::kNoColour;
using test::LevelGuard;
using namespace std::chrono_literals;
using testing::HasSubstr;


TEST(LimiterPresetRateLimiterTest, BatchLargerThanTheBurstWaitsInBurstSteps) {
  ASSERT_TRUE(kNoColour);
  LevelGuard quiet(log::LogLevel::Warn);
  PresetRateLimiter limiter;
  // 1 MiB bursts at 10 MiB/s: a 3 MiB batch takes the full bucket, then two
  // more steps of 100 ms each.
  limiter.Start(Context::Background(), {.BitrateLimitBytesPerSec = 10 * 1048576.0, .UploadRequestSize = 1048576});
  auto start = Clock::now();
  EXPECT_FALSE(limiter.Acquire(Context::Background(), 3 * 1048576));
  Duration waited = Clock::now() - start;
  // The bucket covers 1 MiB and the other 2 MiB take 200 ms at 10 MiB/s; the bound sits slightly
  // below that.
  EXPECT_GE(waited, 190ms);
  EXPECT_LT(waited, 1500ms);
}

TEST(LimiterPresetRateLimiterTest, EndedContextFailsTheWait) {
  LevelGuard quiet(log::LogLevel::Warn);
  PresetRateLimiter limiter;
  limiter.Start(Context::Background(), {.BitrateLimitBytesPerSec = 100, .UploadRequestSize = 100});
  // Empties the full bucket, so that the next call has to wait.
  ASSERT_FALSE(limiter.Acquire(Context::Background(), 100));
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30ms);
  // The first 100-byte step alone needs about a second at 100 bytes per second, so the 30 ms
  // deadline ends it there and Acquire passes the error on.
  Error err = limiter.Acquire(ctx, 300);
  EXPECT_TRUE(Is(err, kErrDeadlineExceeded)) << err.Message();
}

TEST(LimiterPresetRateLimiterTest, LogLines) {
  LevelGuard debug(log::LogLevel::Debug);
  PresetRateLimiter limiter;
  testing::internal::CaptureStdout();
  // A request size of 0 is raised to 1, hence burst=1 in the expected line.
  limiter.Start(Context::Background(), {.BitrateLimitBytesPerSec = 2500000, .UploadRequestSize = 0});
  limiter.Update({.BitrateLimitBytesPerSec = 125000, .UploadRequestSize = 65536});
  limiter.Stop();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("INFO [")) << out;
  EXPECT_THAT(out, HasSubstr(": rate limiter starting\n"));
  // The same number appears in two formats: fixed digits for the limit and a short form for the
  // rate, which turns 2500000 into 2.5e+06 but leaves 125000 plain.
  EXPECT_THAT(out, HasSubstr(": rate limiter initial: bitrate_limit_bytes_per_sec=2500000, rate=2.5e+06, burst=1\n"));
  EXPECT_THAT(out, HasSubstr(": rate limiter updated: bitrate_limit_bytes_per_sec=125000, rate=125000, burst=65536\n"));
  EXPECT_THAT(out, HasSubstr(": rate limiter stopped\n"));
}

TEST(LimiterNopRateLimiterTest, NeverWaits) {
  LevelGuard quiet(log::LogLevel::Warn);
  NopRateLimiter limiter;
  // If these settings were applied, the 1 << 30 bytes below would take that many seconds.
  limiter.Start(Context::Background(), {.BitrateLimitBytesPerSec = 1, .UploadRequestSize = 1});
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  auto start = Clock::now();
  EXPECT_FALSE(limiter.Acquire(Context::Background(), 1 << 30));
  EXPECT_FALSE(limiter.Acquire(ctx, 1 << 30));
  EXPECT_LT(Clock::now() - start, 50ms);
}

}  // namespace
}  // namespace vantrel::limiter

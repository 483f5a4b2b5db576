/*
 * Puts a token bucket behind the limiter interface: parameters become rate and burst, and batches
 * are split to fit the burst.
 */
#include "internal/pkg/uploader/limiter/preset_rate_limiter.h"

#include <algorithm>

#include <fmt/format.h>

#include "pkg/log/log.h"
#include "platform/go_text.h"

namespace vantrel::limiter {
namespace {

// At least 1, because Acquire steps by the burst: a step of 0 would never reduce the bytes left.
int BurstOf(const RateLimiterParameter& p) { return std::max(1, p.UploadRequestSize); }

std::string SettingsText(const RateLimiterParameter& p) {
  return fmt::format("bitrate_limit_bytes_per_sec={:.0f}, rate={}, burst={}", p.BitrateLimitBytesPerSec,
                     go_text::FormatFloat(p.BitrateLimitBytesPerSec), BurstOf(p));
}

}  // namespace

void PresetRateLimiter::Start(const Context&, const RateLimiterParameter& parameter) {
  limiter.Reset(parameter.BitrateLimitBytesPerSec, BurstOf(parameter));
  log::I("rate limiter starting");
  log::D("rate limiter initial: " + SettingsText(parameter));
}

void PresetRateLimiter::Update(const RateLimiterParameter& parameter) {
  limiter.SetRateAndBurst(parameter.BitrateLimitBytesPerSec, BurstOf(parameter));
  log::D("rate limiter updated: " + SettingsText(parameter));
}

void PresetRateLimiter::Stop() { log::I("rate limiter stopped"); }

Error PresetRateLimiter::Acquire(const Context& ctx, int bytes) {
  // Read once for the whole batch. If the burst shrank midway, WaitN would refuse the larger
  // steps.
  const int burst = limiter.Burst();
  while (bytes > 0) {
    int step = std::min(burst, bytes);
    // With burst 100, 300 bytes take three waits; if the second fails, the first 100 stay spent.
    if (Error err = limiter.WaitN(ctx, step)) return err;
    bytes -= step;
  }
  return {};
}

}  // namespace vantrel::limiter

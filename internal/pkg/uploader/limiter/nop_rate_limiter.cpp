/*
 * Grants each request at once, whatever its size, and keeps no settings; the other calls just
 * write debug lines.
 */
#include "internal/pkg/uploader/limiter/nop_rate_limiter.h"

#include "pkg/log/log.h"

namespace vantrel::limiter {

// The context is not looked at, so a cancelled caller succeeds too.
Error NopRateLimiter::Acquire(const Context&, int) { return {}; }

void NopRateLimiter::Start(const Context&, const RateLimiterParameter&) {
  log::D("nop rate limiter started (rate limiting disabled)");
}

void NopRateLimiter::Update(const RateLimiterParameter&) {
  log::D("nop rate limiter updated (rate limiting disabled)");
}

void NopRateLimiter::Stop() { log::D("nop rate limiter stopped"); }

}  // namespace vantrel::limiter

// A rate limiter that never holds anything back: bulk uploads go through it.
#pragma once

#include "internal/pkg/uploader/limiter/rate_limiter.h"

namespace vantrel::limiter {

class NopRateLimiter final : public RateLimiter {
 public:
  Error Acquire(const Context& ctx, int bytes) override;
  void Start(const Context& ctx, const RateLimiterParameter& parameter) override;
  void Stop() override;
  void Update(const RateLimiterParameter& parameter) override;
};

}  // namespace vantrel::limiter

// The rate limiter of a run: a token bucket of bytes per second whose burst
// is the upload request size, kept from cycle to cycle.
#pragma once

#include "internal/pkg/uploader/limiter/rate_limiter.h"
#include "internal/pkg/uploader/limiter/token_bucket.h"

namespace vantrel::limiter {

class PresetRateLimiter final : public RateLimiter {
 public:
  // A batch larger than the burst waits in burst-sized steps. Before Start,
  // nothing is held back.
  Error Acquire(const Context& ctx, int bytes) override;
  void Start(const Context& ctx, const RateLimiterParameter& parameter) override;
  void Stop() override;
  void Update(const RateLimiterParameter& parameter) override;

 private:
  TokenBucket limiter{0, 1};  // lets everything through until Start
};

}  // namespace vantrel::limiter

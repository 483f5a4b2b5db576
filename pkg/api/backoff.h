// Retry delays of server commands: exponential in the attempt number, capped,
// plus a random jitter so that retrying clients spread out.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>

namespace vantrel::api {

class Backoff {
 public:
  virtual ~Backoff() = default;
  // The delay before attempt n; n < 0 means no wait.
  virtual std::chrono::nanoseconds Get(int64_t n) = 0;
};

// The delay before attempt n is min(2^(n-1) × Duration, BackoffLimit) (0 for
// n = 0) plus a uniform jitter in [0, JitterLimit). Not safe for use by two
// tasks at once: each task owns its own object.
class ExponentialBackoffWithJitter final : public Backoff {
 public:
  std::chrono::nanoseconds Duration{0};
  std::chrono::nanoseconds BackoffLimit{0};
  std::chrono::nanoseconds JitterLimit{0};
  std::mt19937_64 Rand;

  std::chrono::nanoseconds Get(int64_t n) override;
};

// A back-off with the jitter as wide as the base delay, its generator seeded
// with the current time in Unix nanoseconds.
ExponentialBackoffWithJitter NewExponentialBackoffWithJitter(std::chrono::nanoseconds duration,
                                                             std::chrono::nanoseconds limit);

}  // namespace vantrel::api

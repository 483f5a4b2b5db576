#include "pkg/api/backoff.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::api {

std::chrono::nanoseconds ExponentialBackoffWithJitter::Get(int64_t n) {
  if (n < 0) return std::chrono::nanoseconds(0);
  double e = 0;
  if (n > 0) e = std::ldexp(static_cast<double>(Duration.count()), static_cast<int>(std::min<int64_t>(n - 1, 4096)));
  double limit = static_cast<double>(BackoffLimit.count());
  if (e > limit) e = limit;
  // A 63-bit integer over 2^63; the rounding to double can give 1.0, which
  // lies outside [0, 1): draw again then.
  double u;
  do {
    u = std::ldexp(static_cast<double>(Rand() >> 1), -63);
  } while (u >= 1.0);
  double delay = e + u * static_cast<double>(JitterLimit.count());
  constexpr double kMax = 9223372036854775807.0;  // rounds up to 2^63
  if (delay >= kMax) return std::chrono::nanoseconds(std::numeric_limits<int64_t>::max());
  return std::chrono::nanoseconds(static_cast<int64_t>(delay));
}

ExponentialBackoffWithJitter NewExponentialBackoffWithJitter(std::chrono::nanoseconds duration,
                                                             std::chrono::nanoseconds limit) {
  ExponentialBackoffWithJitter b;
  b.Duration = duration;
  b.BackoffLimit = limit;
  b.JitterLimit = duration;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  b.Rand.seed(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  return b;
}

}  // namespace vantrel::api

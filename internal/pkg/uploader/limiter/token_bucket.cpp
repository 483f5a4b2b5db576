/*
 * Works without a timer: the token count is brought up to date from the time since last_ whenever
 * it is needed. WaitN subtracts under the lock and sleeps outside it, so other callers can reserve
 * meanwhile.
 */
#include "internal/pkg/uploader/limiter/token_bucket.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vantrel::limiter {

TokenBucket::TokenBucket(double rate, int burst) { Reset(rate, burst); }

void TokenBucket::Reset(double rate, int burst) {
  std::lock_guard lock(mu_);
  rate_ = rate;
  burst_ = burst;
  tokens_ = burst;
  last_ = Clock::now();
}

void TokenBucket::SetRateAndBurst(double rate, int burst) {
  std::lock_guard lock(mu_);
  // Settles the elapsed time while rate_ still holds the old rate.
  advance(Clock::now());
  rate_ = rate;
  burst_ = burst;
  tokens_ = std::min(tokens_, static_cast<double>(burst_));
}

double TokenBucket::Rate() const {
  std::lock_guard lock(mu_);
  return rate_;
}

int TokenBucket::Burst() const {
  std::lock_guard lock(mu_);
  return burst_;
}

double TokenBucket::Tokens() const {
  std::lock_guard lock(mu_);
  if (unlimited()) return tokens_;
  double elapsed = std::chrono::duration<double>(Clock::now() - last_).count();
  return std::min(static_cast<double>(burst_), tokens_ + std::max(0.0, elapsed) * rate_);
}

// Written as a negation so that a NaN rate counts as unlimited too.
bool TokenBucket::unlimited() const { return !(rate_ > 0) || std::isinf(rate_); }

void TokenBucket::advance(Clock::time_point now) {
  if (now <= last_) return;
  if (!unlimited()) {
    double elapsed = std::chrono::duration<double>(now - last_).count();
    tokens_ = std::min(static_cast<double>(burst_), tokens_ + elapsed * rate_);
  }
  // Moves on even while unlimited, so that this time is not credited once a finite rate is set.
  last_ = now;
}

Error TokenBucket::WaitN(const Context& ctx, int n) {
  std::chrono::duration<double> wait{0};
  {
    std::lock_guard lock(mu_);
    if (unlimited() || n <= 0) return {};
    if (n > burst_) return Errorf("rate: Wait(n={}) exceeds limiter's burst {}", n, burst_);
    if (Error err = ctx.Err()) return err;
    advance(Clock::now());
    tokens_ -= n;
    if (tokens_ >= 0) return {};
    // At 10000 per second, taking 500 from an empty bucket leaves -500 and waits 50 ms; a further
    // 1000 right after leaves -1500 and waits 150 ms.
    wait = std::chrono::duration<double>(-tokens_ / rate_);
  }
  // Rounded up, so the sleep is not shorter than the debt.
  if (SleepFor(ctx, std::chrono::ceil<std::chrono::nanoseconds>(wait))) return {};
  // Give the reservation back, so that an abandoned wait costs the others
  // nothing.
  std::lock_guard lock(mu_);
  advance(Clock::now());
  tokens_ = std::min(static_cast<double>(burst_), tokens_ + n);
  return ctx.Err() ? ctx.Err() : kErrCanceled;
}

}  // namespace vantrel::limiter

// A token bucket: tokens flow in at a fixed rate up to the burst, and a
// caller waits until the tokens it asks for are there. Waiters queue up in
// the order they ask (each reserves its tokens at once, possibly going into
// debt, and sleeps until the debt is paid off), so several callers share the
// rate fairly. A rate of 0 or below, or infinity, lets everything through.
//
//   limiter::TokenBucket bucket(1e6, 65536);   // 1 MB/s, bursts of 64 KiB
//   if (Error err = bucket.WaitN(ctx, 65536)) ...  // ctx ended
//
// Thread-safe: one lock guards the state.
#pragma once

#include <mutex>

#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::limiter {

class TokenBucket {
 public:
  // Full at first.
  TokenBucket(double rate, int burst);

  // Waits for `n` tokens. More than the burst is an error at once; so is an
  // end of `ctx` before the tokens are there (the reservation is then given
  // back).
  Error WaitN(const Context& ctx, int n);

  // Rate and burst, full.
  void Reset(double rate, int burst);
  // New rate and burst from now on; tokens that came in until now at the old
  // rate stay, up to the new burst.
  void SetRateAndBurst(double rate, int burst);

  double Rate() const;
  int Burst() const;
  // The tokens in the bucket now (below 0 while waiters are in debt).
  double Tokens() const;

 private:
  bool unlimited() const;           // mu_ held
  void advance(Clock::time_point now);  // mu_ held

  mutable std::mutex mu_;  // guards everything below
  double rate_;
  int burst_;
  double tokens_;
  Clock::time_point last_;
};

}  // namespace vantrel::limiter

// Pacing of chunk uploads by raw bytes. The engine starts one limiter per
// run, updates it every cycle and stops it at the end; every chunk worker
// draws a batch's bytes from it before the batch goes out.
#pragma once

#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::limiter {

struct RateLimiterParameter {
  double BitrateLimitBytesPerSec = 0;  // bytes per second
  int UploadRequestSize = 0;           // bytes; the burst
};

class RateLimiter {
 public:
  virtual ~RateLimiter() = default;
  // Waits until `bytes` may go out; the context's error when it ends first.
  // Safe to call from many tasks at once.
  virtual Error Acquire(const Context& ctx, int bytes) = 0;
  virtual void Start(const Context& ctx, const RateLimiterParameter& parameter) = 0;
  virtual void Stop() = 0;
  // New rate and burst; not called while an upload runs.
  virtual void Update(const RateLimiterParameter& parameter) = 0;
};

}  // namespace vantrel::limiter

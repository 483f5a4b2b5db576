// Run guards: they let one upload run proceed at a time, either per engine
// (scope 1) or for the whole process (any other scope).
//
//   auto guard = uploader::NewConcurrencyController(cfg.ConcurrencyScope);
//   if (!guard->TryStart()) return kErrAlreadyRunning;
//   ... run ...
//   guard->Stop();
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/time.h"

namespace vantrel::uploader {

// 1: each engine has its own guard; any other value: the process-wide one.
using ConcurrencyScope = int64_t;

class ConcurrencyController {
 public:
  virtual ~ConcurrencyController() = default;
  // The start time of the run holding the guard (local zone) and true; the
  // zero time and false when the guard is free.
  virtual std::pair<Time, bool> Status() const = 0;
  // Frees the guard.
  virtual void Stop() = 0;
  // Takes the guard when it is free (true); false when it is taken.
  virtual bool TryStart() = 0;
};

// A guard of one engine.
class localConcurrencyController final : public ConcurrencyController {
 public:
  std::pair<Time, bool> Status() const override;
  void Stop() override;
  bool TryStart() override;

 private:
  std::atomic<int64_t> startTimeMillis{0};  // Unix ms of the holder's start; 0: free
};

// The guard shared by every engine of the process.
class globalConcurrencyController final : public ConcurrencyController {
 public:
  std::pair<Time, bool> Status() const override;
  void Stop() override;
  bool TryStart() override;
};

// The process-wide guard: SetStartTimeMillis takes it (compare-and-swap from
// free to `millis`, true when it swapped), Running tells its holder's start.
bool SetStartTimeMillis(int64_t millis);
std::pair<Time, bool> Running();

// A new local guard for scope 1, otherwise the global one.
std::shared_ptr<ConcurrencyController> NewConcurrencyController(ConcurrencyScope scope);

}  // namespace vantrel::uploader

/*
 * Implements both run guards on one idea: an atomic start time in which 0 means free. Taking a
 * guard swaps 0 for the current time, so the same value serves as lock and as status.
 */
#include "internal/pkg/uploader/concurrency_controller.h"

namespace vantrel::uploader {
namespace {

// Unix ms of the start of the run holding the process-wide guard; 0: free.
std::atomic<int64_t> global_start_time_millis{0};

std::pair<Time, bool> StatusOf(int64_t millis) {
  if (millis > 0) return {Time::FromUnixMilli(millis).Local(), true};
  return {Time{}, false};
}

// The swap is atomic, so of several callers at once just one gets true. `millis` must be above 0,
// as 0 is the free mark.
bool TakeAt(std::atomic<int64_t>& slot, int64_t millis) {
  int64_t expected = 0;
  return slot.compare_exchange_strong(expected, millis);
}

}  // namespace

std::pair<Time, bool> localConcurrencyController::Status() const { return StatusOf(startTimeMillis.load()); }
// Does not check who holds the guard; call it only after a TryStart that returned true.
void localConcurrencyController::Stop() { startTimeMillis.store(0); }
bool localConcurrencyController::TryStart() { return TakeAt(startTimeMillis, Time::Now().UnixMilli()); }

bool SetStartTimeMillis(int64_t millis) { return TakeAt(global_start_time_millis, millis); }
std::pair<Time, bool> Running() { return StatusOf(global_start_time_millis.load()); }

std::pair<Time, bool> globalConcurrencyController::Status() const { return Running(); }
void globalConcurrencyController::Stop() { global_start_time_millis.store(0); }
bool globalConcurrencyController::TryStart() { return SetStartTimeMillis(Time::Now().UnixMilli()); }

std::shared_ptr<ConcurrencyController> NewConcurrencyController(ConcurrencyScope scope) {
  if (scope == 1) return std::make_shared<localConcurrencyController>();
  // The object has no state of its own, so separate instances share one guard.
  return std::make_shared<globalConcurrencyController>();
}

}  // namespace vantrel::uploader

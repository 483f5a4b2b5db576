#include "internal/pkg/uploader/concurrency_controller.h"

namespace vantrel::uploader {
namespace {

// Unix ms of the start of the run holding the process-wide guard; 0: free.
std::atomic<int64_t> globalStartTimeMillis{0};

std::pair<Time, bool> statusOf(int64_t millis) {
  if (millis > 0) return {Time::FromUnixMilli(millis).Local(), true};
  return {Time{}, false};
}

bool takeAt(std::atomic<int64_t>& slot, int64_t millis) {
  int64_t expected = 0;
  return slot.compare_exchange_strong(expected, millis);
}

}  // namespace

std::pair<Time, bool> localConcurrencyController::Status() const { return statusOf(startTimeMillis.load()); }
void localConcurrencyController::Stop() { startTimeMillis.store(0); }
bool localConcurrencyController::TryStart() { return takeAt(startTimeMillis, Time::Now().UnixMilli()); }

bool SetStartTimeMillis(int64_t millis) { return takeAt(globalStartTimeMillis, millis); }
std::pair<Time, bool> Running() { return statusOf(globalStartTimeMillis.load()); }

std::pair<Time, bool> globalConcurrencyController::Status() const { return Running(); }
void globalConcurrencyController::Stop() { globalStartTimeMillis.store(0); }
bool globalConcurrencyController::TryStart() { return SetStartTimeMillis(Time::Now().UnixMilli()); }

std::shared_ptr<ConcurrencyController> NewConcurrencyController(ConcurrencyScope scope) {
  if (scope == 1) return std::make_shared<localConcurrencyController>();
  return std::make_shared<globalConcurrencyController>();
}

}  // namespace vantrel::uploader

/*
 * Compares the store's size with a capacity, either on demand or in a loop on a background thread.
 * That thread works on a context derived from the caller's, so both the caller and the destructor
 * can end it.
 */
#include "internal/pkg/uploader/db_size_checker.h"

#include "pkg/log/log.h"

namespace vantrel::uploader {

DBSizeChecker::DBSizeChecker(std::shared_ptr<model::Database> db, bool limit_data_storage, int64_t capacity)
    : DB(std::move(db)), VacuumLimitDataStorage(limit_data_storage), VacuumDataStorageCapacity(capacity) {}

DBSizeChecker::~DBSizeChecker() {
  // Cancelling cuts the monitor's sleep short; monitor_, declared last, is then joined before the
  // members it uses are destroyed.
  if (stop_monitor_) stop_monitor_();
}

Result<bool> DBSizeChecker::Check(const Context&) {
  if (!VacuumLimitDataStorage) return false;
  auto size = DB->Size();
  if (!size) return Fail(size.error());
  // A store exactly at its capacity still passes.
  if (*size <= VacuumDataStorageCapacity) return false;
  log::D("uploader vacuum check: size=", *size, " capacity=", VacuumDataStorageCapacity,
         " excess=", *size - VacuumDataStorageCapacity);
  return true;
}

std::shared_ptr<Channel<VacuumRequest>> DBSizeChecker::StartMonitor(const Context& ctx) {
  auto requests = std::make_shared<Channel<VacuumRequest>>(1);
  auto [monitor_ctx, cancel] = WithCancel(ctx);
  stop_monitor_ = cancel;
  monitor_ = std::jthread([this, monitor_ctx, requests] { monitor(monitor_ctx, requests); });
  return requests;
}

void DBSizeChecker::monitor(Context ctx, std::shared_ptr<Channel<VacuumRequest>> requests) {
  do {
    auto too_large = Check(ctx);
    if (!too_large) {
      // A failed check does not end the loop; the next period tries again.
      log::W("uploader vacuum database size check error: ", too_large.error().Message());
    } else if (*too_large) {
      log::D("uploader vacuum database cleanup request due to capacity limit");
      // This is the only send into a one-slot channel, so no receiver has to be waiting.
      requests->TrySend(VacuumRequest{});
      break;
    }
  } while (SleepFor(ctx, CheckInterval));
  requests->Close();
}

}  // namespace vantrel::uploader

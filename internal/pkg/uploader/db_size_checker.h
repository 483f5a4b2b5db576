// The store-size check of one cycle and its monitor, which asks the engine
// for a clean-up once the store has grown beyond its capacity.
//
//   auto checker = vacuumer.NewDBSizeChecker(params.LimitDataStorage, params.AutoDeleteThresholdBytes());
//   auto requests = checker->StartMonitor(cycle_ctx);
//   ... requests->Recv(ctx) ... // a request, or closed
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "pkg/model/database.h"
#include "platform/channel.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::uploader {

// A request to clean up because the store is too large.
struct VacuumRequest {};

class DBSizeChecker {
 public:
  DBSizeChecker(std::shared_ptr<model::Database> db, bool limit_data_storage, int64_t capacity);
  ~DBSizeChecker();  // ends the monitor and waits for it
  DBSizeChecker(const DBSizeChecker&) = delete;
  DBSizeChecker& operator=(const DBSizeChecker&) = delete;

  const std::shared_ptr<model::Database> DB;
  const bool VacuumLimitDataStorage;        // the size limit is on
  const int64_t VacuumDataStorageCapacity;  // the limit in bytes
  // Period of the monitor's checks; tests shorten it.
  Duration CheckInterval = std::chrono::seconds(30);

  // Whether the store is larger than the capacity; never when the limit is
  // off.
  Result<bool> Check(const Context& ctx);
  // Checks at once and then every CheckInterval until `ctx` ends; the first
  // time the store is too large it puts one request on the returned queue
  // and ends. The queue is closed on every way out. Call once.
  std::shared_ptr<Channel<VacuumRequest>> StartMonitor(const Context& ctx);

 private:
  void monitor(Context ctx, std::shared_ptr<Channel<VacuumRequest>> requests);

  CancelFunc stop_monitor_;  // set with monitor_, before it starts
  std::jthread monitor_;
};

}  // namespace vantrel::uploader

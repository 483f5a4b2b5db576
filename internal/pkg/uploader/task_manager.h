// The engine's access to the store's measurements and to the current cycle's
// pool: it opens and closes the pool, tells whether the server takes the
// stream upload, and wraps a pooled client into a task executor for one
// stage worker.
//
//   uploader::TaskManager tm{db, client_cfg, 3s, 60s, reporter, data_only};
//   if (Error err = tm.OpenClients(ctx, 4)) ...
//   std::shared_ptr<task::Executor> ex = tm.AcquireTaskExecutor(ctx);  // null: none
//   ... ex->CreateMeasurement(ctx, m) ...
//   tm.ReleaseTaskExecutor(*ex);
//   tm.CloseClients();
//
// Thread-safety: OpenClients and CloseClients run on the engine's task while
// no worker runs; the other operations are called by the workers at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "internal/pkg/uploader/corvane_client_pool.h"
#include "pkg/corvane/config.h"
#include "pkg/model/database.h"
#include "pkg/model/schema/measurement.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/time.h"

namespace vantrel::task {
class BaseTimeDedup;
class Executor;
class StateEmitter;
}  // namespace vantrel::task

namespace vantrel::uploader {

class TaskManager {
 public:
  TaskManager(std::shared_ptr<model::Database> db, corvane::Config client_config, Duration client_downtime,
              Duration client_downtime_max_backoff, std::shared_ptr<task::StateEmitter> state_emitter,
              bool data_only);
  ~TaskManager();
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  const std::shared_ptr<model::Database> DB;
  const corvane::Config ClientConfig;
  // First retry delay and jitter range, and cap, of each executor's back-off.
  const Duration ClientDowntime;
  const Duration ClientDowntimeMaxBackoff;
  const std::shared_ptr<task::StateEmitter> StateEmitter;
  const bool DataOnly;

  // Every measurement with its base times and sequences, oldest first;
  // "measurements list error: %w" on failure, a store failure.
  Result<std::vector<schema::Measurement>> ListPendingMeasurements(const Context& ctx);
  // Makes and opens the cycle's pool of `count` clients. The pool is kept
  // also when its opening fails, so that CloseClients still closes it.
  Error OpenClients(const Context& ctx, uint64_t count);
  // Closes the current pool and forgets it; nothing without a pool.
  Error CloseClients();
  // Whether the current pool's server version is valid and at least 2.9.0;
  // false until the version is known.
  bool ClientSupportsPbStreamUpload() const;
  // The current pool's CorvaneClientPool::Refused; a context that never
  // ends without a pool.
  Context ClientsRefused() const;
  // An executor bound to a free pooled client; null when `ctx` ended or the
  // pool closed (or none is open) before a client was free.
  std::shared_ptr<task::Executor> AcquireTaskExecutor(const Context& ctx);
  // Gives the executor's client back to the current pool; the executor is
  // unusable afterwards.
  void ReleaseTaskExecutor(task::Executor& executor);

 private:
  std::shared_ptr<task::BaseTimeDedup> getBaseTimeDedup();
  std::shared_ptr<CorvaneClientPool> CurrentPool() const;

  std::shared_ptr<task::BaseTimeDedup> baseTimeDedup;  // made once under baseTimeOnce, then read only
  std::once_flag baseTimeOnce;
  mutable std::mutex clients_mu_;                // guards clients
  std::shared_ptr<CorvaneClientPool> clients;  // the current cycle's pool; null between cycles
};

}  // namespace vantrel::uploader

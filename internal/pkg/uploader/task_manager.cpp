/*
 * Builds task executors around clients borrowed from the current cycle's pool and takes the
 * clients back afterwards. The pool pointer is replaced from cycle to cycle, so methods copy it
 * under the mutex and work on the copy: a pool call that waits does not hold the lock, and the
 * pool stays alive while it is used. An executor that was acquired must be released, or its client
 * does not return to the pool.
 */
#include "internal/pkg/uploader/task_manager.h"

#include <utility>

#include "internal/pkg/uploader/task/base_time_dedup.h"
#include "internal/pkg/uploader/task/executor.h"
#include "internal/pkg/uploader/task/store_failure.h"
#include "pkg/api/backoff.h"

namespace vantrel::uploader {

TaskManager::TaskManager(std::shared_ptr<model::Database> db, corvane::Config client_config,
                         Duration client_downtime, Duration client_downtime_max_backoff,
                         std::shared_ptr<task::StateEmitter> state_emitter, bool data_only)
    : DB(std::move(db)),
      ClientConfig(std::move(client_config)),
      ClientDowntime(client_downtime),
      ClientDowntimeMaxBackoff(client_downtime_max_backoff),
      StateEmitter(std::move(state_emitter)),
      DataOnly(data_only) {}

TaskManager::~TaskManager() = default;

Result<std::vector<schema::Measurement>> TaskManager::ListPendingMeasurements(const Context& ctx) {
  auto list = DB->Measurement()->List(ctx, true);
  if (!list) return Fail(task::StoreFailure(Errorf("measurements list error: {}", list.error())));
  return list;
}

Error TaskManager::OpenClients(const Context& ctx, uint64_t count) {
  auto pool = NewCorvaneClientPool(ClientConfig, count);
  if (!pool) return pool.error();
  std::shared_ptr<CorvaneClientPool> opened = std::move(*pool);
  {
    std::lock_guard lock(clients_mu_);
    clients = opened;
  }
  // Open runs on the local copy, outside the lock, so other callers can read the pool meanwhile.
  return opened->Open(ctx);
}

Error TaskManager::CloseClients() {
  std::shared_ptr<CorvaneClientPool> pool = CurrentPool();
  if (!pool) return {};
  if (Error err = pool->Close()) return err;
  std::lock_guard lock(clients_mu_);
  // Forgets only the pool that was closed here, not one stored in the meantime. A failed Close
  // returns earlier and leaves the pool in place.
  if (clients == pool) clients.reset();
  return {};
}

bool TaskManager::ClientSupportsPbStreamUpload() const {
  std::shared_ptr<CorvaneClientPool> pool = CurrentPool();
  if (!pool) return false;
  corvane::Version version = pool->GetVersion();
  // The bound is inclusive: 2.8.5 gives false, 2.9.0 gives true.
  return version.IsValid() && !version.LessThan("2.9.0");
}

Context TaskManager::ClientsRefused() const {
  std::shared_ptr<CorvaneClientPool> pool = CurrentPool();
  return pool ? pool->Refused() : Context::Background();
}

std::shared_ptr<task::Executor> TaskManager::AcquireTaskExecutor(const Context& ctx) {
  std::shared_ptr<CorvaneClientPool> pool = CurrentPool();
  if (!pool) return nullptr;
  std::shared_ptr<corvane::Client> client = pool->AcquireClient(ctx);
  if (!client) return nullptr;
  auto backoff = std::make_unique<api::ExponentialBackoffWithJitter>(
      api::NewExponentialBackoffWithJitter(ClientDowntime, ClientDowntimeMaxBackoff));
  return task::NewExecutor(DB, std::move(client), std::move(backoff), StateEmitter, DataOnly, getBaseTimeDedup());
}

void TaskManager::ReleaseTaskExecutor(task::Executor& executor) {
  std::shared_ptr<corvane::Client> client = executor.Release();
  if (!client) return;
  // Without a current pool the client reference is simply dropped.
  if (std::shared_ptr<CorvaneClientPool> pool = CurrentPool()) pool->ReleaseClient(std::move(client));
}

std::shared_ptr<task::BaseTimeDedup> TaskManager::getBaseTimeDedup() {
  if (!DataOnly) return nullptr;
  // Workers may arrive here together; call_once lets one of them create the object, which all
  // executors then share across cycles.
  std::call_once(baseTimeOnce, [this] { baseTimeDedup = task::NewBaseTimeDedup(); });
  return baseTimeDedup;
}

std::shared_ptr<CorvaneClientPool> TaskManager::CurrentPool() const {
  std::lock_guard lock(clients_mu_);
  return clients;
}

}  // namespace vantrel::uploader

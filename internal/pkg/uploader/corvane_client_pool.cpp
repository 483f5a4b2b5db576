/*
 * Lends a fixed set of clients through a queue with one place per client: Open fills it,
 * AcquireClient takes from it and ReleaseClient puts back. `done` marks the end of the pool; it
 * releases waiting workers and the statistics thread, and a pool that was closed, or whose Open
 * failed, cannot be opened again. The server's version travels apart from this, from the hook of
 * client 0's inquiry through a slot to GetVersion, so it may arrive after Open has returned.
 */
#include "internal/pkg/uploader/corvane_client_pool.h"

#include <chrono>
#include <stop_token>

#include <fmt/format.h>

#include "pkg/corvane/command/failure.h"
#include "pkg/corvane/command/inquiry_commands.h"
#include "pkg/log/log.h"
#include "pkg/openapi/corvane/model_get_version_200_response.h"
#include "platform/fatal.h"

namespace vantrel::uploader {

struct CorvaneClientPool::VersionSlot {
  // Has its own mutex because the hook may run while Close holds the pool's `mu` and waits for
  // client 0 to work off its queue; a hook that took `mu` would deadlock there.
  mutable std::mutex mu;
  corvane::Version version;  // guarded by mu; empty text until learnt
  bool learnt = false;       // guarded by mu
};

Result<std::unique_ptr<CorvaneClientPool>> NewCorvaneClientPool(const corvane::Config& config, uint64_t n) {
  if (n == 0) Fatal("corvane client pool: maxPoolSize must be greater than 0");
  std::vector<std::shared_ptr<corvane::Corvane>> clients;
  clients.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    auto client = corvane::NewCorvane(config);
    if (!client) return Fail(client.error());
    clients.push_back(std::move(*client));
  }
  std::unique_ptr<CorvaneClientPool> pool(new CorvaneClientPool(std::move(clients), config));
  log::D("corvane client pool created with max ", n, " clients");
  return pool;
}

// activePoolSize reads the member allClients, not the moved-from parameter, so allClients must
// stay declared before it in the class.
CorvaneClientPool::CorvaneClientPool(std::vector<std::shared_ptr<corvane::Corvane>> clients, const corvane::Config& cfg)
    : allClients(std::move(clients)),
      activePoolSize(allClients.size()),
      config(cfg),
      apiServerVersion(std::make_shared<VersionSlot>()) {
  std::tie(done, close_done_) = WithCancel(Context::Background());
  std::tie(refused_, refuse_) = WithCancelCause(Context::Background());
}

CorvaneClientPool::~CorvaneClientPool() { (void)Close(); }  // a destructor has no one to tell

Error CorvaneClientPool::Open(const Context& ctx) {
  std::unique_lock lock(mu);
  if (done.Done() || activeClients) return Error::New("corvane client pool: opened twice");

  bool version_known = false;
  {
    std::lock_guard vlock(apiServerVersion->mu);
    version_known = apiServerVersion->learnt;
  }
  std::vector<Error> errors(allClients.size());
  {
    std::vector<std::jthread> openers;
    openers.reserve(allClients.size());
    for (size_t i = 0; i < allClients.size(); ++i) {
      std::vector<std::shared_ptr<command::Command>> inquiries;
      if (i == 0 && !version_known) {
        auto inquiry = std::make_shared<command::GetVersion>();
        inquiry->ResultHooker = [slot = apiServerVersion, refuse = refuse_](const openapi::GetVersion200Response* reply,
                                                                            Error err) -> Error {
          if (err) {
            log::W("uploader could not use file upload endpoint: failed to get API version from server: ",
                   err.Message());
            // The warning above shows the original error; the replacement, if there is one, is
            // what gets classified, becomes the Cause of Refused() and is returned.
            if (Error refused = command::RefusedVersionInquiry(err)) err = refused;
            if (command::Classify(err) == command::Failure::kRefused) refuse(err);
            return err;
          }
          if (reply) {
            std::lock_guard vlock(slot->mu);
            slot->version = corvane::Version(reply->Version);
            slot->learnt = true;
          }
          return {};
        };
        inquiries.push_back(std::move(inquiry));
      }
      openers.emplace_back([this, i, &ctx, &errors, inquiries = std::move(inquiries)]() mutable {
        errors[i] = allClients[i]->OpenWithInquire(ctx, std::move(inquiries));
      });
    }
  }
  // Reports the lowest failing index, not the earliest failure in time: if clients 1 and 3 fail,
  // client 1 is named. CloseLocked is used because `mu` is already held here and is not recursive.
  for (size_t i = 0; i < errors.size(); ++i) {
    if (!errors[i]) continue;
    Error err = Errorf("client {} open error: {}", i, errors[i]);
    CloseLocked();
    return err;
  }

  activeClients = std::make_shared<ClientQueue>(allClients.size());
  for (const auto& client : allClients) activeClients->TrySend(client);

  Duration period = log::Enabled(log::LogLevel::Debug) ? std::chrono::seconds(5) : std::chrono::seconds(30);
  // The thread gets its own copies of the context and the queue pointer and takes no `mu`, so
  // CloseLocked can join it while holding that lock.
  statistics_ = std::jthread([this, d = done, q = activeClients, period] { RunStatistics(d, q, period); });
  log::D("corvane client pool opened all clients");
  return {};
}

void CorvaneClientPool::RunStatistics(Context pool_done, std::shared_ptr<ClientQueue> free_clients,
                                      Duration period) const {
  while (SleepFor(pool_done, period)) {
    uint64_t in_use = activePoolSize - free_clients->Size();
    log::D(fmt::format("corvane client pool: active={}/{}", in_use, activePoolSize));
  }
}

Error CorvaneClientPool::Close() {
  std::unique_lock lock(mu);
  CloseLocked();
  return {};
}

void CorvaneClientPool::CloseLocked() {
  if (done.Done()) return;
  // Ends `done` before the clients are closed, so waiting workers give up at once instead of
  // sitting out the queued requests.
  close_done_();
  if (activeClients) activeClients->Close();
  {
    std::vector<std::jthread> closers;
    closers.reserve(allClients.size());
    for (const auto& client : allClients) {
      closers.emplace_back([&client] { (void)client->Close(); });  // the pool is done with it either way
    }
  }
  if (statistics_.joinable()) statistics_.join();
  log::D("corvane client pool closed all clients");
}

std::shared_ptr<corvane::Client> CorvaneClientPool::AcquireClient(const Context& ctx) {
  std::shared_ptr<ClientQueue> free_clients;
  {
    // The lock covers just the pointer copy; waiting under it would keep Close from taking `mu`
    // and so from ending the wait.
    std::shared_lock lock(mu);
    free_clients = activeClients;
  }
  // Ends with `ctx` or when the pool closes, whichever comes first.
  auto [wait_ctx, cancel] = WithCancel(ctx);
  std::stop_callback on_close(done.Token(), [cancel = cancel] { cancel(); });
  if (!free_clients) {
    wait_ctx.Wait();  // not opened yet: only an end can come
    return nullptr;
  }
  auto client = free_clients->Recv(wait_ctx);
  // `done` is checked again because a client can be received just as the pool closes; it must not
  // be handed out then.
  if (!client || done.Done()) return nullptr;
  return std::move(*client);
}

void CorvaneClientPool::ReleaseClient(std::shared_ptr<corvane::Client> client) {
  std::shared_lock lock(mu);
  if (done.Done() || !activeClients) return;
  if (!activeClients->TrySend(std::move(client))) {
    log::W("uploader client pool overflow: cannot return client to pool");
  }
}

corvane::Version CorvaneClientPool::GetVersion() const {
  std::lock_guard lock(apiServerVersion->mu);
  return apiServerVersion->version;
}

}  // namespace vantrel::uploader

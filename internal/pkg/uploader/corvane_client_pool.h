// The pool of server client objects of one upload cycle: every client is made
// from the one client configuration, opened and closed in parallel, and
// handed to one worker at a time. The first client asks the server's API
// version before anything else, which decides the upload form of the cycle.
//
//   auto pool = uploader::NewCorvaneClientPool(cfg, 4);
//   if (!pool) return pool.error();
//   if (Error err = (*pool)->Open(ctx)) ...
//   std::shared_ptr<corvane::Client> c = (*pool)->AcquireClient(ctx);  // null: none
//   ... c->SyncCommand(cmd) ...
//   (*pool)->ReleaseClient(c);
//   (*pool)->Close();
//
// A pool is opened once and closed once; a new cycle makes a new pool.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "pkg/corvane/client.h"
#include "pkg/corvane/config.h"
#include "pkg/corvane/corvane.h"
#include "pkg/corvane/version.h"
#include "platform/channel.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::uploader {

class CorvaneClientPool {
 public:
  ~CorvaneClientPool();  // closes the pool first
  CorvaneClientPool(const CorvaneClientPool&) = delete;
  CorvaneClientPool& operator=(const CorvaneClientPool&) = delete;

  // Opens every client at once; client 0 is opened with the version inquiry
  // as its first request. When any open fails, every client is closed again
  // and "client %d open error: %w" of the first failure is returned. `ctx`
  // is the context of the clients' request workers.
  Error Open(const Context& ctx);
  // Closes every client (each runs what is still queued first); a second
  // call does nothing. Always succeeds.
  Error Close();

  // Waits for a free client; null when `ctx` ended or the pool closed first.
  std::shared_ptr<corvane::Client> AcquireClient(const Context& ctx);
  // Gives a client back; dropped when the pool is closed (or, with a
  // warning, when more clients come back than the pool holds).
  void ReleaseClient(std::shared_ptr<corvane::Client> client);

  // The server's API version as client 0 learnt it; empty text until then.
  corvane::Version GetVersion() const;
  // Ends, with the error as its Cause, once client 0's version inquiry was
  // refused for good (command::Classify gives kRefused: a refused connection
  // or command::RefusedVersionInquiry): every request of the cycle would meet
  // the same. The inquiry is no task's, so the engine learns it here.
  Context Refused() const { return refused_; }

 private:
  friend Result<std::unique_ptr<CorvaneClientPool>> NewCorvaneClientPool(const corvane::Config& config,
                                                                          uint64_t n);
  struct VersionSlot;  // written by client 0's version hook, read by workers
  using ClientQueue = Channel<std::shared_ptr<corvane::Client>>;

  CorvaneClientPool(std::vector<std::shared_ptr<corvane::Corvane>> clients, const corvane::Config& config);
  void CloseLocked();  // mu held for writing
  void RunStatistics(Context pool_done, std::shared_ptr<ClientQueue> free_clients, Duration period) const;

  std::shared_ptr<ClientQueue> activeClients;            // free clients; guarded by mu_ (pointer), own lock (queue)
  std::vector<std::shared_ptr<corvane::Corvane>> allClients;  // fixed after construction
  uint64_t activePoolSize = 0;                            // fixed after construction
  corvane::Config config;                                 // what every client is made from
  mutable std::shared_mutex mu;                           // Open/Close exclusive, ReleaseClient shared
  Context done = Context::Background();                   // ends once the pool closes; fixed at construction
  CancelFunc close_done_;
  std::shared_ptr<VersionSlot> apiServerVersion;          // own lock
  Context refused_ = Context::Background();               // own lock; ended only by client 0's version hook
  CancelCauseFunc refuse_;
  std::jthread statistics_;                               // started by Open, joined by Close (mu held)
};

// Makes a pool of `n` client objects, not yet opened. A size of 0 stops the
// process. Fails only when a client cannot be made (an unusable client
// certificate).
Result<std::unique_ptr<CorvaneClientPool>> NewCorvaneClientPool(const corvane::Config& config, uint64_t n);

}  // namespace vantrel::uploader

/*
 * Begins a runtime transaction, wraps it in a txDriver and ends it through the hook chains. The
 * hooks live in that driver, so each Tx over the same one works on the same lists, guarded by its
 * mutex.
 */
#include "pkg/entity/tx.h"

#include <vector>

#include "pkg/entity/client.h"
#include "platform/fatal.h"

namespace vantrel::entity {

Result<std::shared_ptr<txDriver>> newTx(const Context& ctx, std::shared_ptr<sqlrt::Driver> drv) {
  Result<std::shared_ptr<sqlrt::Tx>> tx = drv->Tx(ctx);
  if (!tx) return Fail(tx.error());
  return std::make_shared<txDriver>(std::move(drv), std::move(*tx));
}

// The base is initialized before config, so it sees c intact ahead of the move.
Tx::Tx(const Context& ctx, entity::config c) : EntityClients(c), config(std::move(c)), ctx_(ctx) {}

Tx::~Tx() = default;

std::shared_ptr<txDriver> Tx::Driver() const {
  auto d = std::dynamic_pointer_cast<txDriver>(config.driver);
  if (!d) Fatal("entity: a transaction whose driver is no transaction driver");
  return d;
}

Error Tx::Commit() {
  std::shared_ptr<txDriver> d = Driver();
  // The innermost step ends the runtime transaction itself; the txDriver's own Commit would leave
  // it open.
  std::shared_ptr<Committer> fn =
      std::make_shared<CommitFunc>([d](const Context&, entity::Tx&) { return d->tx->Commit(); });
  std::vector<CommitHook> hooks;
  {
    // Copied so that hooks run unlocked; one calling OnCommit would otherwise lock mu twice on one
    // thread.
    std::lock_guard lock(d->mu);
    hooks = d->onCommit;
  }
  // With A, then B registered, fn becomes A(B(commit)).
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) fn = (*it)(fn);
  return fn->Commit(ctx_, *this);
}

Error Tx::Rollback() {
  std::shared_ptr<txDriver> d = Driver();
  std::shared_ptr<Rollbacker> fn =
      std::make_shared<RollbackFunc>([d](const Context&, entity::Tx&) { return d->tx->Rollback(); });
  // A failed Commit does not run these; only Rollback does.
  std::vector<RollbackHook> hooks;
  {
    std::lock_guard lock(d->mu);
    hooks = d->onRollback;
  }
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) fn = (*it)(fn);
  return fn->Rollback(ctx_, *this);
}

void Tx::OnCommit(CommitHook hook) {
  std::shared_ptr<txDriver> d = Driver();
  std::lock_guard lock(d->mu);
  d->onCommit.push_back(std::move(hook));
}

void Tx::OnRollback(RollbackHook hook) {
  std::shared_ptr<txDriver> d = Driver();
  std::lock_guard lock(d->mu);
  d->onRollback.push_back(std::move(hook));
}

std::shared_ptr<entity::Client> Tx::Client() {
  std::call_once(client_once_, [this] { client_ = std::make_shared<entity::Client>(config); });
  return client_;
}

}  // namespace vantrel::entity

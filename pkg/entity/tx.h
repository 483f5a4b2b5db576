// An entity transaction: the configuration over the transaction driver, the
// per-entity clients on it (BaseTime, Chunk, ..., members that EntityClients
// derives from the entity list), and Commit and Rollback running their hook
// chains, the first-registered hook outermost.
#pragma once

#include <memory>
#include <mutex>

#include "pkg/entity/config.h"
#include "pkg/entity/entities.h"
#include "pkg/entity/entity_client.h"
#include "pkg/entity/tx_driver.h"
#include "pkg/entity/tx_hooks.h"
#include "pkg/entity/typed_clients.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::entity {

class Client;

class Tx : public EntityClients<Entities> {
 public:
  // `c` carries the transaction driver; `ctx` is the one the transaction
  // began with, handed to the hooks.
  Tx(const Context& ctx, entity::config c);
  ~Tx();
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;

  // The hook chain around the runtime transaction's commit (rollback); with
  // no hooks its error as it comes.
  Error Commit();
  Error Rollback();
  // Appends a hook; a hook added while Commit (Rollback) runs is not part
  // of that run.
  void OnCommit(CommitHook hook);
  void OnRollback(RollbackHook hook);
  // The client bound to the transaction, made on the first call; every call
  // returns that same client. Safe from several threads.
  std::shared_ptr<entity::Client> Client();

  entity::config config;

 private:
  std::shared_ptr<txDriver> Driver() const;

  std::shared_ptr<entity::Client> client_;
  std::once_flag client_once_;
  Context ctx_;
};

}  // namespace vantrel::entity

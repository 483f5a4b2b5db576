// The transaction driver: the driver of everything made inside an entity
// transaction. Its statements go to the one open transaction; its own Close,
// Commit and Rollback do nothing, so only Tx::Commit and Tx::Rollback end the
// transaction, and Tx() hands out the transaction driver itself.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/entity/tx_hooks.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/driver.h"

namespace vantrel::entity {

class txDriver final : public sqlrt::Driver, public sqlrt::Tx, public std::enable_shared_from_this<txDriver> {
 public:
  txDriver(std::shared_ptr<sqlrt::Driver> d, std::shared_ptr<sqlrt::Tx> t) : drv(std::move(d)), tx(std::move(t)) {}

  // Driver
  Error Close() override { return {}; }
  std::string Dialect() const override { return drv->Dialect(); }
  // One override serves both bases.
  Result<sqlrt::ExecResult> Exec(const Context& ctx, std::string_view query, const sqlrt::Args& args) override {
    return tx->Exec(ctx, query, args);
  }
  Error Query(const Context& ctx, std::string_view query, const sqlrt::Args& args,
              const sqlrt::RowFunc& on_row) override {
    return tx->Query(ctx, query, args, on_row);
  }
  Result<std::shared_ptr<sqlrt::Tx>> Tx(const Context&) override { return shared_from_this(); }
  // Everything inside the transaction joins it, whatever the options.
  Result<std::shared_ptr<sqlrt::Tx>> BeginTx(const Context&, const sqlrt::TxOptions&) override {
    return shared_from_this();
  }

  // Tx
  Error Commit() override { return {}; }
  Error Rollback() override { return {}; }

  const std::shared_ptr<sqlrt::Driver> drv;  // the driver the transaction was begun on
  const std::shared_ptr<sqlrt::Tx> tx;       // the runtime's open transaction
  std::mutex mu;                             // guards onCommit and onRollback
  std::vector<CommitHook> onCommit;
  std::vector<RollbackHook> onRollback;
};

// Begins a transaction on `drv`; its error is returned unchanged.
Result<std::shared_ptr<txDriver>> newTx(const Context& ctx, std::shared_ptr<sqlrt::Driver> drv);

}  // namespace vantrel::entity

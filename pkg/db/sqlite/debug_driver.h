// The statement trace of the SQLite store: a driver around the connection
// pool that passes every call on unchanged and writes one line per
// statement (its text, its arguments cut to 64 bytes and the time it took)
// and one line when a transaction starts, commits or rolls back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/context.h"
#include "platform/sql/driver.h"
#include "platform/sql/forwarding_driver.h"

namespace vantrel::sqlite {

// Receives each finished trace line with the context of its call.
using DebugLogFunc = std::function<void(const Context& ctx, std::string_view line)>;

// Close and Dialect pass on as they are; the wrapped driver is the base's.
class DebugDriver final : public sqlrt::ForwardingDriver {
 public:
  DebugDriver(std::shared_ptr<sqlrt::Driver> driver, DebugLogFunc log);

  Result<sqlrt::ExecResult> Exec(const Context& ctx, std::string_view query, const sqlrt::Args& args) override;
  Error Query(const Context& ctx, std::string_view query, const sqlrt::Args& args,
              const sqlrt::RowFunc& on_row) override;
  Result<std::shared_ptr<sqlrt::Tx>> Tx(const Context& ctx) override;
  Result<std::shared_ptr<sqlrt::Tx>> BeginTx(const Context& ctx, const sqlrt::TxOptions& opts) override;

 private:
  DebugLogFunc log;
};

// A transaction of the trace driver: its lines carry the transaction's id,
// a new random UUID made when it started.
class DebugTx final : public sqlrt::ForwardingTx {
 public:
  DebugTx(std::shared_ptr<sqlrt::Tx> tx, std::string id, DebugLogFunc log, Context ctx);

  Error Commit() override;
  Result<sqlrt::ExecResult> Exec(const Context& ctx, std::string_view query, const sqlrt::Args& args) override;
  Error Query(const Context& ctx, std::string_view query, const sqlrt::Args& args,
              const sqlrt::RowFunc& on_row) override;
  Error Rollback() override;

  const std::string& ID() const { return id; }

 private:
  std::string id;
  DebugLogFunc log;
  Context ctx;
};

// A trace driver whose lines go to `log` without their context; the store
// passes the trace logger, which writes only at log level trace.
std::shared_ptr<sqlrt::Driver> NewDebugDriver(std::shared_ptr<sqlrt::Driver> driver,
                                              std::function<void(std::string_view line)> log);

}  // namespace vantrel::sqlite

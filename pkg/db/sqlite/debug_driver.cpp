/*
 * Wraps a driver and its transactions so that each statement is forwarded first and then reported
 * as one line with its duration, query and shortened arguments. Results and errors go back to the
 * caller as they came, and the trace line does not mention a failure. A started transaction is
 * wrapped in turn and gets a random id, which ties its statements to its start and end lines.
 * Driver and transactions share the log function by copy, so a transaction does not depend on the
 * driver object for its tracing.
 */
#include "pkg/db/sqlite/debug_driver.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "pkg/log/text.h"
#include "platform/go_text.h"
#include "platform/uuid.h"

namespace vantrel::sqlite {

namespace {

// Arguments longer than this are cut in the trace.
constexpr size_t kArgsMax = 64;

// The whole argument list is formatted before it is cut, so the limit applies to the list and not
// to each argument.
std::string Args(const sqlrt::Args& args) { return log::AbbreviateString(sqlrt::FormatArgs(args), kArgsMax); }

// Uses the steady clock, so a change of the system time cannot distort a duration.
std::string Consumed(std::chrono::steady_clock::time_point start) {
  return go_text::FormatDuration(std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start));
}

}  // namespace

DebugDriver::DebugDriver(std::shared_ptr<sqlrt::Driver> driver, DebugLogFunc log)
    : ForwardingDriver(std::move(driver)), log(std::move(log)) {}

Result<sqlrt::ExecResult> DebugDriver::Exec(const Context& ctx, std::string_view query, const sqlrt::Args& args) {
  const auto start = std::chrono::steady_clock::now();
  Result<sqlrt::ExecResult> res = ForwardingDriver::Exec(ctx, query, args);
  log(ctx, fmt::format("db driver Exec (consume {}): query={} args={}", Consumed(start), query, Args(args)));
  return res;
}

Error DebugDriver::Query(const Context& ctx, std::string_view query, const sqlrt::Args& args,
                         const sqlrt::RowFunc& on_row) {
  const auto start = std::chrono::steady_clock::now();
  // on_row runs inside this call, so the reported time includes the caller's handling of the rows.
  Error err = ForwardingDriver::Query(ctx, query, args, on_row);
  log(ctx, fmt::format("db driver Query (consume {}): query={} args={}", Consumed(start), query, Args(args)));
  return err;
}

Result<std::shared_ptr<sqlrt::Tx>> DebugDriver::Tx(const Context& ctx) {
  Result<std::shared_ptr<sqlrt::Tx>> tx = ForwardingDriver::Tx(ctx);
  // A transaction that failed to start gets no id and no line; the error goes back as it is.
  if (!tx) return tx;
  std::string id = Uuid::New().String();
  log(ctx, fmt::format("db driver Tx({}): started", id));
  return std::shared_ptr<sqlrt::Tx>(std::make_shared<DebugTx>(std::move(*tx), std::move(id), log, ctx));
}

Result<std::shared_ptr<sqlrt::Tx>> DebugDriver::BeginTx(const Context& ctx, const sqlrt::TxOptions& opts) {
  Result<std::shared_ptr<sqlrt::Tx>> tx = ForwardingDriver::BeginTx(ctx, opts);
  if (!tx) return tx;
  // Only the start line says BeginTx. Later lines of this transaction use the same "Tx(id)" form
  // as those started by Tx.
  std::string id = Uuid::New().String();
  log(ctx, fmt::format("db driver BeginTx({}): started", id));
  return std::shared_ptr<sqlrt::Tx>(std::make_shared<DebugTx>(std::move(*tx), std::move(id), log, ctx));
}

// The starting call's context is kept because Commit and Rollback receive none; statements log
// with their own.
DebugTx::DebugTx(std::shared_ptr<sqlrt::Tx> tx, std::string id, DebugLogFunc log, Context ctx)
    : ForwardingTx(std::move(tx)), id(std::move(id)), log(std::move(log)), ctx(std::move(ctx)) {}

Error DebugTx::Commit() {
  log(ctx, fmt::format("db driver Tx({}): committed", id));
  return ForwardingTx::Commit();
}

Result<sqlrt::ExecResult> DebugTx::Exec(const Context& ctx, std::string_view query, const sqlrt::Args& args) {
  const auto start = std::chrono::steady_clock::now();
  Result<sqlrt::ExecResult> res = ForwardingTx::Exec(ctx, query, args);
  log(ctx, fmt::format("db driver Tx({}).Exec (consume {}): query={} args={}", id, Consumed(start), query, Args(args)));
  return res;
}

Error DebugTx::Query(const Context& ctx, std::string_view query, const sqlrt::Args& args,
                     const sqlrt::RowFunc& on_row) {
  const auto start = std::chrono::steady_clock::now();
  Error err = ForwardingTx::Query(ctx, query, args, on_row);
  log(ctx, fmt::format("db driver Tx({}).Query (consume {}): query={} args={}", id, Consumed(start), query, Args(args)));
  return err;
}

Error DebugTx::Rollback() {
  log(ctx, fmt::format("db driver Tx({}): rollbacked", id));
  return ForwardingTx::Rollback();
}

std::shared_ptr<sqlrt::Driver> NewDebugDriver(std::shared_ptr<sqlrt::Driver> driver,
                                              std::function<void(std::string_view line)> log) {
  // Adapts a plain line function to DebugLogFunc by dropping the context.
  return std::make_shared<DebugDriver>(
      std::move(driver), [log = std::move(log)](const Context&, std::string_view line) { log(line); });
}

}  // namespace vantrel::sqlite

/*
 * Wraps a driver so that statements and transaction steps are passed as text to a log function
 * before being forwarded to the wrapped object. A transaction opened through the driver comes back
 * wrapped as well, under a fresh UUID that its later log lines repeat, so interleaved transactions
 * can be told apart. Results and errors pass through unchanged and are not logged.
 */
#include "platform/sql/logging_driver.h"

#include <fmt/format.h>

#include "platform/uuid.h"

namespace vantrel::sqlrt {

namespace {

// A transaction that logs its statements and its end under its id.
class LoggingTx final : public ForwardingTx {
 public:
  LoggingTx(std::shared_ptr<Tx> tx, std::string id, LogFunc log)
      : ForwardingTx(std::move(tx)), id_(std::move(id)), log_(std::move(log)) {}

  Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) override {
    // Logging comes before the call, so a statement that fails still leaves its line, with its
    // arguments.
    log_(fmt::format("Tx({}).Exec: query={} args={}", id_, query, FormatArgs(args)));
    return ForwardingTx::Exec(ctx, query, args);
  }
  Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) override {
    log_(fmt::format("Tx({}).Query: query={} args={}", id_, query, FormatArgs(args)));
    return ForwardingTx::Query(ctx, query, args, on_row);
  }
  Error Commit() override {
    log_(fmt::format("Tx({}): committed", id_));
    return ForwardingTx::Commit();
  }
  Error Rollback() override {
    log_(fmt::format("Tx({}): rolled back", id_));
    return ForwardingTx::Rollback();
  }

 private:
  std::string id_;
  LogFunc log_;
};

}  // namespace

Result<ExecResult> LoggingDriver::Exec(const Context& ctx, std::string_view query, const Args& args) {
  log_(fmt::format("Exec: query={} args={}", query, FormatArgs(args)));
  return ForwardingDriver::Exec(ctx, query, args);
}

Error LoggingDriver::Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) {
  log_(fmt::format("Query: query={} args={}", query, FormatArgs(args)));
  return ForwardingDriver::Query(ctx, query, args, on_row);
}

Result<std::shared_ptr<sqlrt::Tx>> LoggingDriver::Tx(const Context& ctx) {
  auto tx = ForwardingDriver::Tx(ctx);
  // A failed start returns here with no id and no log line.
  if (!tx) return tx;
  std::string id = Uuid::New().String();
  log_(fmt::format("Tx({}): started", id));
  // The wrapper gets its own copy of log_. The return type is written sqlrt::Tx because plain Tx
  // names this method inside the class.
  return std::shared_ptr<sqlrt::Tx>(std::make_shared<LoggingTx>(std::move(*tx), std::move(id), log_));
}

Result<std::shared_ptr<sqlrt::Tx>> LoggingDriver::BeginTx(const Context& ctx, const TxOptions& opts) {
  auto tx = ForwardingDriver::BeginTx(ctx, opts);
  if (!tx) return tx;
  std::string id = Uuid::New().String();
  // Only this start line says BeginTx; the statements that follow are logged as Tx with the same
  // id.
  log_(fmt::format("BeginTx({}): started", id));
  return std::shared_ptr<sqlrt::Tx>(std::make_shared<LoggingTx>(std::move(*tx), std::move(id), log_));
}

std::shared_ptr<Driver> NewLoggingDriver(std::shared_ptr<Driver> driver, LogFunc log) {
  return std::make_shared<LoggingDriver>(std::move(driver), std::move(log));
}

}  // namespace vantrel::sqlrt

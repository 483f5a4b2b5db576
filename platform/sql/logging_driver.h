// The statement log of the entity client's debug mode (not the SQLite
// store's statement trace, sqlite::DebugDriver): a driver that writes every
// statement it passes on, with its arguments, through a log function before
// it runs: "Exec: query=... args=[...]", "Query: ...", "Tx(<id>): started"
// (or "BeginTx(<id>): started"), "Tx(<id>).Exec: ...", "Tx(<id>).Query:
// ...", "Tx(<id>): committed", "Tx(<id>): rolled back". Results and errors
// pass through unchanged.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sql/driver.h"
#include "platform/sql/forwarding_driver.h"

namespace vantrel::sqlrt {

using LogFunc = std::function<void(std::string_view line)>;

class LoggingDriver final : public ForwardingDriver {
 public:
  LoggingDriver(std::shared_ptr<Driver> driver, LogFunc log)
      : ForwardingDriver(std::move(driver)), log_(std::move(log)) {}

  Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) override;
  Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) override;
  Result<std::shared_ptr<sqlrt::Tx>> Tx(const Context& ctx) override;
  Result<std::shared_ptr<sqlrt::Tx>> BeginTx(const Context& ctx, const TxOptions& opts) override;

 private:
  LogFunc log_;
};

std::shared_ptr<Driver> NewLoggingDriver(std::shared_ptr<Driver> driver, LogFunc log);

}  // namespace vantrel::sqlrt

// A driver that writes every statement it passes on, with its arguments,
// through a log function before it runs: "Exec: query=... args=[...]",
// "Query: ...", "Tx(<id>): started" (or "BeginTx(<id>): started"),
// "Tx(<id>).Exec: ...", "Tx(<id>).Query: ...", "Tx(<id>): committed",
// "Tx(<id>): rolled back". Results and errors pass through unchanged.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sql/driver.h"
#include "platform/sql/forwarding_driver.h"

namespace vantrel::sqlrt {

using DebugLogFunc = std::function<void(std::string_view line)>;

class DebugDriver final : public ForwardingDriver {
 public:
  DebugDriver(std::shared_ptr<Driver> driver, DebugLogFunc log) : ForwardingDriver(std::move(driver)), log_(std::move(log)) {}

  Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) override;
  Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) override;
  Result<std::shared_ptr<sqlrt::Tx>> Tx(const Context& ctx) override;
  Result<std::shared_ptr<sqlrt::Tx>> BeginTx(const Context& ctx, const TxOptions& opts) override;

 private:
  DebugLogFunc log_;
};

std::shared_ptr<Driver> NewDebugDriver(std::shared_ptr<Driver> driver, DebugLogFunc log);

}  // namespace vantrel::sqlrt

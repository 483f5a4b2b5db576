/*
 * Hands statements and transaction starts to the wrapped driver_ with context, arguments and
 * options as given, and returns its results as they come.
 */
#include "platform/sql/debug_driver.h"

namespace vantrel::sqlrt {

Error DebugDriver::Close() { return driver_->Close(); }
std::string DebugDriver::Dialect() const { return driver_->Dialect(); }
Result<ExecResult> DebugDriver::Exec(const Context& ctx, std::string_view query, const Args& args) {
  return driver_->Exec(ctx, query, args);
}
// An error from on_row travels back through driver_ and becomes this call's result.
Error DebugDriver::Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) {
  return driver_->Query(ctx, query, args, on_row);
}
Result<std::shared_ptr<sqlrt::Tx>> DebugDriver::Tx(const Context& ctx) { return driver_->Tx(ctx); }
Result<std::shared_ptr<sqlrt::Tx>> DebugDriver::BeginTx(const Context& ctx, const TxOptions& opts) {
  return driver_->BeginTx(ctx, opts);
}
// Shares ownership of the driver, so a caller that keeps its own pointer still uses the same
// instance.
std::shared_ptr<Driver> NewDebugDriver(std::shared_ptr<Driver> driver, DebugLogFunc log) {
  return std::make_shared<DebugDriver>(std::move(driver), std::move(log));
}

}  // namespace vantrel::sqlrt

/*
 * Hands each call, with its arguments unchanged, to the wrapped driver or transaction and returns
 * that object's result, errors included.
 */
#include "platform/sql/forwarding_driver.h"

namespace vantrel::sqlrt {

Error ForwardingDriver::Close() { return wrapped_->Close(); }

std::string ForwardingDriver::Dialect() const { return wrapped_->Dialect(); }

Result<ExecResult> ForwardingDriver::Exec(const Context& ctx, std::string_view query, const Args& args) {
  return wrapped_->Exec(ctx, query, args);
}

Error ForwardingDriver::Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) {
  return wrapped_->Query(ctx, query, args, on_row);
}

// The transaction comes back as the wrapped driver made it, not inside a ForwardingTx. A decorator
// that must see statements run in a transaction therefore overrides both this and BeginTx.
Result<std::shared_ptr<sqlrt::Tx>> ForwardingDriver::Tx(const Context& ctx) { return wrapped_->Tx(ctx); }

Result<std::shared_ptr<sqlrt::Tx>> ForwardingDriver::BeginTx(const Context& ctx, const TxOptions& opts) {
  return wrapped_->BeginTx(ctx, opts);
}

// Commit and Rollback go to the same wrapped_ as the statements.
Result<ExecResult> ForwardingTx::Exec(const Context& ctx, std::string_view query, const Args& args) {
  return wrapped_->Exec(ctx, query, args);
}

Error ForwardingTx::Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) {
  return wrapped_->Query(ctx, query, args, on_row);
}

Error ForwardingTx::Commit() { return wrapped_->Commit(); }

Error ForwardingTx::Rollback() { return wrapped_->Rollback(); }

}  // namespace vantrel::sqlrt

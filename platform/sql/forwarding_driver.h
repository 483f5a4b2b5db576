// A driver and a transaction that pass every call on, unchanged, to the ones
// they wrap: the base of a decorator, which overrides only the calls it
// changes and forwards through the base's own (the statement log, the
// statement trace, the query recorder of the tests).
//
//   class Counting final : public sqlrt::ForwardingDriver {
//    public:
//     using ForwardingDriver::ForwardingDriver;
//     Error Query(const Context& ctx, std::string_view q, const Args& a, const RowFunc& f) override {
//       ++queries;
//       return ForwardingDriver::Query(ctx, q, a, f);
//     }
//     int queries = 0;
//   };
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/sql/driver.h"

namespace vantrel::sqlrt {

class ForwardingDriver : public Driver {
 public:
  explicit ForwardingDriver(std::shared_ptr<Driver> wrapped) : wrapped_(std::move(wrapped)) {}

  Error Close() override;
  std::string Dialect() const override;
  Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) override;
  Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) override;
  Result<std::shared_ptr<sqlrt::Tx>> Tx(const Context& ctx) override;
  Result<std::shared_ptr<sqlrt::Tx>> BeginTx(const Context& ctx, const TxOptions& opts) override;

  const std::shared_ptr<Driver>& Wrapped() const { return wrapped_; }

 private:
  std::shared_ptr<Driver> wrapped_;
};

class ForwardingTx : public Tx {
 public:
  explicit ForwardingTx(std::shared_ptr<Tx> wrapped) : wrapped_(std::move(wrapped)) {}

  Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) override;
  Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) override;
  Error Commit() override;
  Error Rollback() override;

  const std::shared_ptr<Tx>& Wrapped() const { return wrapped_; }

 private:
  std::shared_ptr<Tx> wrapped_;
};

}  // namespace vantrel::sqlrt

// The raw statement runner of the SQLite store: one statement with its
// arguments on the connection pool (never traced), under the store lock.
#pragma once

#include <any>
#include <memory>
#include <string_view>
#include <vector>

#include "pkg/db/sqlite/database.h"
#include "pkg/model/repository.h"
#include "platform/sql/driver.h"
#include "platform/sql/value.h"

namespace vantrel::sqlite {

class Executer final : public model::Executer {
 public:
  Executer(std::shared_ptr<sqlrt::Driver> drv, StoreLock mu) : drv(std::move(drv)), mu(std::move(mu)) {}

  // The statement's error unchanged; its result is dropped. An argument of
  // a kind that has no SQL value fails before the statement runs.
  Error Exec(const Context& ctx, std::string_view statement, const std::vector<std::any>& args) override;

 private:
  std::shared_ptr<sqlrt::Driver> drv;
  StoreLock mu;
};

// The bound value of one argument: null (an empty any or nullptr), bool,
// the integer and floating kinds, texts, bytes and UUIDs.
Result<sqlrt::Arg> ToArg(const std::any& value);

}  // namespace vantrel::sqlite

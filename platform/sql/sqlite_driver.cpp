#include "platform/sql/sqlite_driver.h"

namespace vantrel::sqlrt {

namespace {
const Error kStub = Error::New("sqlrt: SQLite driver not implemented yet");
}

struct SqliteDriver::Impl {};

SqliteDriver::~SqliteDriver() = default;
Error SqliteDriver::Close() { return {}; }
std::string SqliteDriver::Dialect() const { return std::string(kDialectSqlite); }
Result<ExecResult> SqliteDriver::Exec(const Context&, std::string_view, const Args&) { return Fail(kStub); }
Error SqliteDriver::Query(const Context&, std::string_view, const Args&, const RowFunc&) { return kStub; }
Result<std::shared_ptr<sqlrt::Tx>> SqliteDriver::Tx(const Context&) { return Fail(kStub); }
Result<std::shared_ptr<sqlrt::Tx>> SqliteDriver::BeginTx(const Context&, const TxOptions&) { return Fail(kStub); }
SqliteStats SqliteDriver::Stats() const { return {}; }

Result<std::shared_ptr<Driver>> OpenSqlite(std::string, SqliteOptions) {
  return std::make_shared<SqliteDriver>(std::make_shared<SqliteDriver::Impl>());
}

}  // namespace vantrel::sqlrt

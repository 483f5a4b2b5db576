// The driver and transaction interfaces of the SQL runtime: what the entity
// layer, the statement trace and the SQLite store run statements through.
// Implemented by the SQLite driver (sqlite_driver.h) and by wrappers around
// it (the statement log and trace, the entity layer's transaction driver).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/value.h"

struct sqlite3_stmt;

namespace vantrel::sqlrt {

struct ExecResult {
  int64_t rows_affected = 0;
  int64_t last_insert_id = 0;
};

// One result row, valid only during the Query callback that receives it.
// Only the SQLite driver makes rows. Text and Blob views stay valid until
// the next call on the same column or the end of the callback.
class Row {
 public:
  enum class Kind { kNull, kInteger, kFloat, kText, kBlob };

  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int ColumnCount() const;
  std::string_view ColumnName(int i) const;
  // The storage class of column i in this row.
  Kind Type(int i) const;
  int64_t Int64(int i) const;
  double Double(int i) const;
  std::string_view Text(int i) const;
  std::string_view Blob(int i) const;

 private:
  sqlite3_stmt* stmt_;
};

// Called once per row; an error stops the query and is returned by it.
using RowFunc = std::function<Error(const Row&)>;

// A transaction: statements go to it until Commit or Rollback. After either,
// every call fails with kErrTxDone.
class Tx {
 public:
  virtual ~Tx() = default;
  virtual Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) = 0;
  virtual Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) = 0;
  virtual Error Commit() = 0;
  virtual Error Rollback() = 0;
};

enum class IsolationLevel {
  kDefault,
  kReadUncommitted,
  kReadCommitted,
  kWriteCommitted,
  kRepeatableRead,
  kSnapshot,
  kSerializable,
  kLinearizable
};

struct TxOptions {
  IsolationLevel isolation = IsolationLevel::kDefault;
  bool read_only = false;
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual Error Close() = 0;
  virtual std::string Dialect() const = 0;  // "sqlite3"
  virtual Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) = 0;
  virtual Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) = 0;
  virtual Result<std::shared_ptr<sqlrt::Tx>> Tx(const Context& ctx) = 0;
  // Drivers that cannot honour the options return an error; the SQLite
  // driver and every wrapper forward it.
  virtual Result<std::shared_ptr<sqlrt::Tx>> BeginTx(const Context& ctx, const TxOptions& opts) = 0;
};

inline constexpr std::string_view kDialectSqlite = "sqlite3";

// The error of a statement, Commit or Rollback on a transaction that has
// already ended.
extern const Error kErrTxDone;  // "sqlrt: transaction has already been committed or rolled back"
// The error of a statement on a driver after its Close.
extern const Error kErrDriverClosed;  // "sqlrt: database is closed"

}  // namespace vantrel::sqlrt

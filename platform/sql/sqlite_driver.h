// The SQLite driver: one connection to one file, opened on first use and
// shared by every caller through a lock, with a cache of prepared statements.
// Statements honour their Context: a context that has ended fails them
// before they start, and one that ends while they run interrupts them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/sql/driver.h"

namespace vantrel::sqlrt {

struct SqliteOptions {
  // Passed to sqlite3_open_v2; SQLITE_OPEN_URI is always removed, and
  // SQLITE_OPEN_NOMUTEX is added unless NOMUTEX or FULLMUTEX is given (the
  // driver's lock already keeps the connection to one thread at a time).
  int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // Applied first on every connection.
  std::chrono::milliseconds busy_timeout{5000};
  // Run in order on every connection right after the busy timeout, e.g.
  // "PRAGMA auto_vacuum = INCREMENTAL" before "PRAGMA journal_mode = WAL".
  std::vector<std::string> pragmas{};
  // Prepared statements kept per connection (least recently used go first).
  size_t statement_cache_size = 128;
};

// What the driver did so far; for tests and benchmarks.
struct SqliteStats {
  int64_t opens = 0;       // connections opened
  int64_t prepares = 0;    // statements prepared (cache misses and nested uses)
  int64_t cache_hits = 0;  // statements taken from the cache
};

// The connection pool of one file: a single connection guarded by a lock.
// A statement holds the connection for its run (a Query for its whole
// callback loop; the same thread may run further statements from inside the
// callback). A transaction holds it from BEGIN IMMEDIATE until its Commit or
// Rollback; its own statements do not lock again, while a statement on the
// driver itself from the thread that holds the transaction fails at once
// instead of waiting for itself. Waiting for the connection honours the
// context. BeginTx accepts kDefault and kSerializable isolation and refuses
// read_only (nothing in the tool asks for it). Close refuses every statement
// after it, waits until a statement or transaction of another thread lets go
// of the connection, closes it and returns the close's error; from the
// thread that holds the connection it returns at once, the connection
// closes when that thread lets go, and the next Close returns the error of
// that close. Thread-safe.
class SqliteDriver final : public Driver {
 public:
  struct Impl;
  explicit SqliteDriver(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  ~SqliteDriver() override;

  Error Close() override;
  std::string Dialect() const override;
  Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) override;
  Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) override;
  Result<std::shared_ptr<sqlrt::Tx>> Tx(const Context& ctx) override;
  Result<std::shared_ptr<sqlrt::Tx>> BeginTx(const Context& ctx, const TxOptions& opts) override;

  SqliteStats Stats() const;

  // Replaces sqlite3_close_v2 as the call that closes the connection. That
  // call fails only on misuse, so a test needs this to show how a failed
  // close is reported.
  void SetCloserForTesting(int (*closer)(sqlite3*));

 private:
  std::shared_ptr<Impl> impl_;
};

// Creates the pool of the file at `path`. Creating it touches no file: the
// file is opened (and created when missing) by the first statement, and a
// failure to open it or to apply a setting is that statement's error. The
// plain path goes to sqlite3_open_v2, never a "file:" URI; a relative path
// that begins with "file:" is opened as "./file:...", since this library
// build reads such names as URIs.
Result<std::shared_ptr<Driver>> OpenSqlite(std::string path, SqliteOptions options);

}  // namespace vantrel::sqlrt

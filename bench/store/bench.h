// The store benchmark's frame: each scenario builds a SQLite export in the
// work directory, times an operation of the entity layer over it and the same
// SQL run directly through the sqlite3 C API in the same run, and reports
// both with their ratio. Scenarios register themselves at start-up, so a file
// of scenarios is added by adding it to bench/store.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/driver.h"

namespace vantrel::bench::store {

struct Options {
  std::filesystem::path dir;  // a fresh directory for the scenarios' files
  int repeat = 7;             // runs of each side; the best counts
  double scale = 1.0;         // of the row counts, for quick runs
};

struct Figure {
  std::string what;      // the operation timed, with its sizes
  double entity_s = 0;   // best run through the entity layer
  double direct_s = 0;   // best run of the same SQL through sqlite3
};

using Scenario = std::function<Result<std::vector<Figure>>(const Options&)>;

// Adds a scenario under a name (for --only); returns true, for use in a
// namespace-scope initialiser.
bool Register(std::string name, Scenario run);

// The best CPU time of `repeat` runs of each function, run in turn (entity,
// direct, entity, ...) after one warm-up run of each. A run's error ends it.
Result<Figure> Compare(std::string what, int repeat, const std::function<Error()>& entity,
                       const std::function<Error()>& direct);

// A count scaled by the options, at least 1.
int64_t Scaled(const Options& o, int64_t n);

// A driver that passes everything on and keeps the text of the last query,
// so the direct side can run exactly the statement the entity layer built.
class RecordingDriver final : public sqlrt::Driver {
 public:
  explicit RecordingDriver(std::shared_ptr<sqlrt::Driver> d) : driver_(std::move(d)) {}
  Error Close() override { return driver_->Close(); }
  std::string Dialect() const override { return driver_->Dialect(); }
  Result<sqlrt::ExecResult> Exec(const Context& ctx, std::string_view q, const sqlrt::Args& a) override {
    return driver_->Exec(ctx, q, a);
  }
  Error Query(const Context& ctx, std::string_view q, const sqlrt::Args& a, const sqlrt::RowFunc& f) override {
    if (recording) queries.push_back({std::string(q), a});
    return driver_->Query(ctx, q, a, f);
  }
  Result<std::shared_ptr<sqlrt::Tx>> Tx(const Context& ctx) override { return driver_->Tx(ctx); }
  Result<std::shared_ptr<sqlrt::Tx>> BeginTx(const Context& ctx, const sqlrt::TxOptions& o) override {
    return driver_->BeginTx(ctx, o);
  }

  struct Statement {
    std::string text;
    sqlrt::Args args;
  };
  bool recording = false;
  std::vector<Statement> queries;

 private:
  std::shared_ptr<sqlrt::Driver> driver_;
};

// A plain sqlite3 connection and its prepared statements, for the direct
// side and for filling files fast.
class DirectDb {
 public:
  static Result<std::unique_ptr<DirectDb>> Open(const std::filesystem::path& file);
  ~DirectDb();
  DirectDb(const DirectDb&) = delete;
  DirectDb& operator=(const DirectDb&) = delete;

  Error Exec(const std::string& sql);
  // A statement prepared once and kept; reset by the caller after each use.
  Result<sqlite3_stmt*> Prepare(const std::string& sql);
  Error Err() const;  // the connection's last error text

  // Binds the argument at position i (1-based) as the runtime binds it.
  Error Bind(sqlite3_stmt* s, int i, const sqlrt::Arg& a);

 private:
  explicit DirectDb(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
};

}  // namespace vantrel::bench::store

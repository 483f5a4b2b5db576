/*
 * Supplies what both sides of the store benchmark run on: a temporary database file, prepared
 * statements on the sqlite3 C API, a timer and the output table. BenchFile creates the schema
 * through the entity client, and Raw opens a second connection to the same file on first use.
 * RawStatement keeps one statement prepared and binds, steps and resets it on each Run. SQL and
 * connection failures go to Fatal, so callers get no error to check.
 */
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "bench/store/store_bench.h"
#include "pkg/db/sqlite/database.h"
#include "platform/fatal.h"
#include "platform/sql/sqlite_driver.h"

namespace vantrel::bench {

// The schema is created here, so the tables exist before Raw can hand out its connection.
BenchFile::BenchFile(std::string_view name) : dir_("vantrel-store-bench"), path_((dir_ / name).string()) {
  auto driver = sqlrt::OpenSqlite(path_, sqlite::ConnectionSettings());
  if (!driver) Fatal(driver.error().Message());
  client_ = entity::NewClient({entity::Driver(*driver)});
  if (Error err = client_->Schema->Create(Context::Background())) Fatal(err.Message());
}

BenchFile::~BenchFile() {
  // The close_v2 form also accepts a connection that still has unfinalized statements.
  if (raw_ != nullptr) sqlite3_close_v2(raw_);
  (void)client_->Close();
}

sqlite3* BenchFile::Raw() {
  if (raw_ != nullptr) return raw_;
  // Opened as the runtime's driver opens the store's connections: its flags
  // without URI names, and without SQLite's per-call locking, since one
  // thread at a time uses the connection.
  const sqlrt::SqliteOptions settings = sqlite::ConnectionSettings();
  int flags = settings.open_flags & ~SQLITE_OPEN_URI;
  if ((flags & (SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_FULLMUTEX)) == 0) flags |= SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path_.c_str(), &raw_, flags, nullptr) != SQLITE_OK) {
    // SQLite normally sets the handle even when opening fails, so its message can be read.
    Fatal(fmt::format("open {}: {}", path_, sqlite3_errmsg(raw_)));
  }
  sqlite3_busy_timeout(raw_, static_cast<int>(settings.busy_timeout.count()));
  for (const std::string& p : settings.pragmas) RawExec(raw_, p);
  return raw_;
}

RawStatement::RawStatement(sqlite3* db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
      SQLITE_OK) {
    Fatal(fmt::format("prepare: {}", sqlite3_errmsg(db)));
  }
}

RawStatement::~RawStatement() { sqlite3_finalize(stmt_); }

void RawStatement::Run(const sqlrt::Args& args, const std::function<void(sqlite3_stmt*)>& on_row) {
  for (size_t i = 0; i < args.size(); ++i) {
    // SQLite numbers parameters from 1.
    const int at = static_cast<int>(i + 1);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, int64_t>) {
            sqlite3_bind_int64(stmt_, at, v);
          } else if constexpr (std::is_same_v<T, uint64_t>) {
            // SQLite integers are signed, so a value above the int64 maximum would be stored as a
            // negative number.
            sqlite3_bind_int64(stmt_, at, static_cast<int64_t>(v));
          } else if constexpr (std::is_same_v<T, bool>) {
            sqlite3_bind_int(stmt_, at, v ? 1 : 0);
          } else if constexpr (std::is_same_v<T, sqlrt::Bytes>) {
            // SQLITE_STATIC makes no copy: `args` outlives the stepping, and the bindings are
            // cleared before returning.
            sqlite3_bind_blob(stmt_, at, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
          } else if constexpr (std::is_same_v<T, std::string>) {
            sqlite3_bind_text(stmt_, at, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
          } else if constexpr (std::is_same_v<T, Uuid>) {
            const std::string text = v.String();
            // `text` is gone before the first step, so SQLite must take its own copy.
            sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
          } else {
            Fatal("store bench: an argument kind the direct statements do not use");
          }
        },
        args[i]);
  }
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    if (on_row) on_row(stmt_);
  }
  if (rc != SQLITE_DONE) Fatal(fmt::format("step: {}", sqlite3_errmsg(db_)));
  // Resetting permits the next Run but keeps the bindings, so they are cleared separately to drop
  // pointers into `args`.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

void RawExec(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    // Copied before the message is freed.
    std::string text = msg != nullptr ? msg : "?";
    sqlite3_free(msg);
    Fatal(fmt::format("{}: {}", sql, text));
  }
}

double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintHeader() {
  std::printf("%-44s %10s %12s %12s %7s\n", "step", "ops", "entity ops/s", "sqlite3 ops/s", "ratio");
}

void PrintFigure(const Figure& f) {
  const double n = static_cast<double>(f.ops);
  // 1000 operations in 0.5 s against 0.25 s print 2000, 4000 and a ratio of 2.00.
  std::printf("%-44s %10zu %12.0f %12.0f %7.2f\n", f.step.c_str(), f.ops, n / f.entity_seconds, n / f.direct_seconds,
              f.entity_seconds / f.direct_seconds);
  std::fflush(stdout);
}

}  // namespace vantrel::bench

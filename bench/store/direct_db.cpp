// The plain sqlite3 connection of the store benchmark.
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "bench/store/bench.h"

namespace vantrel::bench::store {

Result<std::unique_ptr<DirectDb>> DirectDb::Open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Error err = Error::New(fmt::format("open {}: {}", file.string(), db ? sqlite3_errmsg(db) : "out of memory"));
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here, after its
    // message has been copied; closing null does nothing.
    sqlite3_close_v2(db);
    return Fail(err);
  }
  // Waits up to 5 seconds for a lock held by another connection to the same file, such as the
  // entity client's, before reporting busy.
  sqlite3_busy_timeout(db, 5000);
  return std::unique_ptr<DirectDb>(new DirectDb(db));
}

DirectDb::~DirectDb() {
  // Statements belong to this object, so pointers from Prepare are invalid once it is gone.
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  sqlite3_close_v2(db_);
}

Error DirectDb::Exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return Err();
  return {};
}

Result<sqlite3_stmt*> DirectDb::Prepare(const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  // The persistent flag tells SQLite that the statement will be kept and reused many times. Just
  // the first statement in sql is compiled.
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
      SQLITE_OK) {
    return Fail(Err());
  }
  statements_.push_back(s);
  return s;
}

Error DirectDb::Bind(sqlite3_stmt* s, int i, const sqlrt::Arg& a) {
  int rc = std::visit(
      [&](const auto& v) -> int {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return sqlite3_bind_null(s, i);
        } else if constexpr (std::is_same_v<V, bool>) {
          return sqlite3_bind_int64(s, i, v ? 1 : 0);
        } else if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, uint64_t>) {
          // SQLite integers are signed 64-bit, so a uint64_t above the signed maximum is stored as
          // a negative number.
          return sqlite3_bind_int64(s, i, static_cast<int64_t>(v));
        } else if constexpr (std::is_same_v<V, double>) {
          return sqlite3_bind_double(s, i, v);
        } else if constexpr (std::is_same_v<V, sqlrt::Bytes>) {
          return sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        } else if constexpr (std::is_same_v<V, std::string>) {
          return sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        } else {
          // The text is local to this branch, so SQLITE_TRANSIENT is needed to make SQLite copy it
          // before it goes away.
          std::string text = v.String();
          return sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
      },
      a);
  if (rc != SQLITE_OK) return Err();
  return {};
}

Error DirectDb::Err() const { return Error::New(sqlite3_errmsg(db_)); }

}  // namespace vantrel::bench::store

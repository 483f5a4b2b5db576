#include "platform/sql/sqlite_driver.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/sql/errors.h"
#include "platform/sql/statement_cache.h"

namespace vantrel::sqlrt {

namespace {

const Error kErrTxFromHolder =
    Error::New("sqlrt: the connection is held by a transaction of this thread; run the statement in the transaction");
const Error kErrNestedTx = Error::New("sqlrt: cannot begin a transaction while this thread holds the connection");

// Writes the 36-character form of `u` into `out`.
void UuidText(const Uuid& u, char (&out)[36]) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t pos = 0;
  const auto& b = u.Bytes();
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[pos++] = '-';
    out[pos++] = kHex[b[i] >> 4];
    out[pos++] = kHex[b[i] & 0x0F];
  }
}

// Binds args[first, first + count) to the statement's parameters 1..count.
// Texts and blobs are bound without a copy: the arguments outlive the run.
int Bind(sqlite3_stmt* stmt, const Args& args, size_t first, int count) {
  for (int i = 0; i < count; ++i) {
    const Arg& a = args[first + static_cast<size_t>(i)];
    const int n = i + 1;
    int rc = SQLITE_OK;
    switch (a.index()) {
      case 0:
        rc = sqlite3_bind_null(stmt, n);
        break;
      case 1:
        rc = sqlite3_bind_int(stmt, n, std::get<bool>(a) ? 1 : 0);
        break;
      case 2:
        rc = sqlite3_bind_int64(stmt, n, std::get<int64_t>(a));
        break;
      case 3:
        rc = sqlite3_bind_int64(stmt, n, static_cast<int64_t>(std::get<uint64_t>(a)));
        break;
      case 4:
        rc = sqlite3_bind_double(stmt, n, std::get<double>(a));
        break;
      case 5: {
        const std::string& s = std::get<std::string>(a);
        rc = sqlite3_bind_text64(stmt, n, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
      case 6: {
        const Bytes& b = std::get<Bytes>(a);
        // A blob of no bytes must stay a blob: binding a null pointer would bind NULL.
        rc = b.empty() ? sqlite3_bind_zeroblob(stmt, n, 0)
                       : sqlite3_bind_blob64(stmt, n, b.data(), b.size(), SQLITE_STATIC);
        break;
      }
      case 7: {
        char text[36];
        UuidText(std::get<Uuid>(a), text);
        rc = sqlite3_bind_text(stmt, n, text, 36, SQLITE_TRANSIENT);
        break;
      }
      default:
        break;
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// VM steps between checks of the running statement's stop token.
constexpr int kProgressSteps = 1000;

}  // namespace

// The connection and what guards it. `mu` guards the holder fields and
// `closed`; the connection itself (db, cache) belongs to the current holder.
struct SqliteDriver::Impl {
  Impl(std::string p, SqliteOptions o)
      : path(std::move(p)), options(std::move(o)), cache(options.statement_cache_size) {}
  ~Impl() { (void)CloseConnection(); }  // a destructor has no one to tell

  enum class Hold { kStatement, kTx };

  // Waits for the connection and opens it when needed. A statement of the
  // thread that holds the connection for a statement (a row callback) runs
  // at once.
  Error Acquire(const Context& ctx, Hold hold) {
    if (Error err = ctx.Err()) return err;
    const std::thread::id me = std::this_thread::get_id();
    {
      std::unique_lock lock(mu);
      if (closed) return kErrDriverClosed;
      if (busy && holder == me) {
        if (hold == Hold::kTx) return kErrNestedTx;
        if (holder_hold == Hold::kTx) return kErrTxFromHolder;
        ++depth;
        return {};
      }
      std::stop_token token = ctx.Token();
      cv.wait(lock, token, [&] { return !busy || closed; });
      if (closed) return kErrDriverClosed;
      if (busy) return ctx.Err() ? ctx.Err() : kErrCanceled;
      busy = true;
      holder = me;
      holder_hold = hold;
      depth = 1;
    }
    if (db == nullptr) {
      if (Error err = OpenConnection()) {
        Release();
        return err;
      }
    }
    return {};
  }

  void Release() {
    std::lock_guard lock(mu);
    if (--depth > 0) return;
    busy = false;
    holder = std::thread::id();
    if (closed) close_error = CloseConnection();
    // Every waiter re-checks: one whose context just ended must not swallow the wake-up.
    cv.notify_all();
  }

  Error OpenConnection() {
    std::string name = path;
    // This library build reads names that begin with "file:" as URIs.
    if (name.starts_with("file:")) name = "./" + name;
    int flags = options.open_flags & ~SQLITE_OPEN_URI;
    // The driver lets one thread at a time use the connection, so SQLite's own
    // per-call locking is not needed unless the caller asks for it.
    if ((flags & (SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_FULLMUTEX)) == 0) flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3* conn = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &conn, flags, nullptr);
    if (rc != SQLITE_OK) {
      Error err = conn != nullptr ? SqliteErrorOf(conn, rc) : SqliteErrorOf(nullptr, rc);
      sqlite3_close(conn);
      return err;
    }
    sqlite3_extended_result_codes(conn, 1);
    sqlite3_progress_handler(conn, kProgressSteps, &Impl::Progress, this);
    const auto ms = options.busy_timeout.count();
    rc = sqlite3_busy_timeout(conn, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
    for (size_t i = 0; rc == SQLITE_OK && i < options.pragmas.size(); ++i) {
      rc = sqlite3_exec(conn, options.pragmas[i].c_str(), nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
      Error err = SqliteErrorOf(conn, rc);
      sqlite3_close(conn);
      return err;
    }
    db = conn;
    opens.fetch_add(1, std::memory_order_relaxed);
    return {};
  }

  Error CloseConnection() {
    if (db == nullptr) return {};
    cache.Clear();
    const int rc = closer(db);
    Error err = rc == SQLITE_OK ? Error() : SqliteErrorOf(db, rc);
    db = nullptr;
    return err;
  }

  // Runs one statement (or several, for Exec) on the held connection.
  Result<ExecResult> RunExec(const Context& ctx, std::string_view query, const Args& args) {
    if (Error err = ctx.Err()) return Fail(err);
    auto handle = cache.Acquire(db, query);
    if (!handle) return Fail(handle.error());
    ExecResult result;
    size_t used = 0;
    StatementCache::Handle h = *handle;
    const Interruption interruption(*this, ctx);
    while (true) {
      if (h.stmt != nullptr) {
        const int want = sqlite3_bind_parameter_count(h.stmt);
        if (Error err = CheckArgCount(want, used, args.size(), h.tail)) {
          cache.Release(h);
          return Fail(err);
        }
        const int64_t before = sqlite3_total_changes64(db);
        int rc = Bind(h.stmt, args, used, want);
        used += static_cast<size_t>(want);
        if (rc == SQLITE_OK) {
          while ((rc = sqlite3_step(h.stmt)) == SQLITE_ROW) {
          }
        }
        if (rc != SQLITE_DONE && rc != SQLITE_OK) {
          Error err = StepError(ctx, rc);
          cache.Release(h);
          return Fail(err);
        }
        result.rows_affected = sqlite3_total_changes64(db) != before ? sqlite3_changes64(db) : 0;
        result.last_insert_id = sqlite3_last_insert_rowid(db);
      }
      cache.Release(h);
      if (IsBlankSql(h.tail)) break;
      // A further statement of the same text: prepared for this run only.
      sqlite3_stmt* next = nullptr;
      const char* rest = nullptr;
      const int rc = sqlite3_prepare_v3(db, h.tail.data(), static_cast<int>(h.tail.size()), 0, &next, &rest);
      stats_prepares.fetch_add(1, std::memory_order_relaxed);
      if (rc != SQLITE_OK) {
        sqlite3_finalize(next);
        return Fail(SqliteErrorOf(db, rc));
      }
      h = StatementCache::Handle{next, h.tail.substr(static_cast<size_t>(rest - h.tail.data())), nullptr};
    }
    if (used != args.size()) return Fail(Errorf("sqlrt: the statement takes {} arguments, got {}", used, args.size()));
    return result;
  }

  Error RunQuery(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) {
    if (Error err = ctx.Err()) return err;
    auto handle = cache.Acquire(db, query);
    if (!handle) return handle.error();
    const StatementCache::Handle h = *handle;
    if (!IsBlankSql(h.tail)) {
      cache.Release(h);
      return Error::New("sqlrt: a query must be a single statement");
    }
    if (h.stmt == nullptr) {
      return args.empty() ? Error() : Errorf("sqlrt: the statement takes 0 arguments, got {}", args.size());
    }
    const int want = sqlite3_bind_parameter_count(h.stmt);
    if (static_cast<size_t>(want) != args.size()) {
      cache.Release(h);
      return Errorf("sqlrt: the statement takes {} arguments, got {}", want, args.size());
    }
    const Interruption interruption(*this, ctx);
    int rc = Bind(h.stmt, args, 0, want);
    if (rc == SQLITE_OK) {
      const Row row(h.stmt);
      while ((rc = sqlite3_step(h.stmt)) == SQLITE_ROW) {
        if (Error err = on_row(row)) {
          cache.Release(h);
          return err;
        }
      }
    }
    Error err = rc == SQLITE_DONE ? Error() : StepError(ctx, rc);
    cache.Release(h);
    return err;
  }

  Error CheckArgCount(int want, size_t used, size_t have, std::string_view tail) const {
    const size_t need = used + static_cast<size_t>(want);
    if (need > have || (IsBlankSql(tail) && need != have)) {
      return Errorf("sqlrt: the statement takes {} arguments, got {}", need, have);
    }
    return {};
  }

  // The error of a failed step: the context's error when it ended and
  // interrupted the statement, else SQLite's.
  Error StepError(const Context& ctx, int rc) const {
    if ((rc & 0xFF) == SQLITE_INTERRUPT && ctx.Err()) return ctx.Err();
    return SqliteErrorOf(db, rc);
  }

  // Interrupts the running statement once its context ends. sqlite3_interrupt
  // through a stop callback acts at once; the progress handler covers a
  // context that ends while a statement is just starting, when SQLite would
  // forget an interrupt. sqlite3_interrupt stops every statement of the
  // connection, so a statement nested in another one's row callback relies
  // on the progress handler alone.
  class Interruption {
   public:
    Interruption(Impl& impl, const Context& ctx) : impl_(impl), token_(ctx.Token()), saved_(impl.running_token) {
      if (saved_ == nullptr) callback_.emplace(token_, Interrupter{impl.db});
      impl_.running_token = &token_;
    }
    ~Interruption() { impl_.running_token = saved_; }
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

   private:
    struct Interrupter {
      sqlite3* db;
      void operator()() const { sqlite3_interrupt(db); }
    };
    Impl& impl_;
    std::stop_token token_;
    const std::stop_token* saved_;
    std::optional<std::stop_callback<Interrupter>> callback_;
  };

  static int Progress(void* self) {
    const std::stop_token* token = static_cast<Impl*>(self)->running_token;
    return token != nullptr && token->stop_requested() ? 1 : 0;
  }

  const std::string path;
  const SqliteOptions options;

  std::mutex mu;
  std::condition_variable_any cv;
  bool busy = false;
  bool closed = false;
  std::thread::id holder;
  Hold holder_hold = Hold::kStatement;
  int depth = 0;
  // The error of a close that the holder made as it let go, until a Close
  // returns it.
  Error close_error;
  int (*closer)(sqlite3*) = &sqlite3_close_v2;

  sqlite3* db = nullptr;
  StatementCache cache;
  const std::stop_token* running_token = nullptr;  // of the statement that runs now
  std::atomic<int64_t> opens{0};
  std::atomic<int64_t> stats_prepares{0};
};

namespace {

// A transaction: holds the connection from BEGIN IMMEDIATE until it ends.
// Used by one caller at a time.
class SqliteTx final : public Tx {
 public:
  explicit SqliteTx(std::shared_ptr<SqliteDriver::Impl> impl) : impl_(std::move(impl)) {}
  ~SqliteTx() override {
    if (!done_) (void)End("ROLLBACK");
  }

  Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) override {
    if (done_) return Fail(kErrTxDone);
    return impl_->RunExec(ctx, query, args);
  }
  Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) override {
    if (done_) return kErrTxDone;
    return impl_->RunQuery(ctx, query, args, on_row);
  }
  Error Commit() override {
    if (done_) return kErrTxDone;
    return End("COMMIT");
  }
  Error Rollback() override {
    if (done_) return kErrTxDone;
    return End("ROLLBACK");
  }

 private:
  // Ends the transaction with `statement`; a failed COMMIT is rolled back so
  // that the connection is free again.
  Error End(std::string_view statement) {
    done_ = true;
    auto res = impl_->RunExec(Context::Background(), statement, {});
    if (!res && sqlite3_get_autocommit(impl_->db) == 0) (void)impl_->RunExec(Context::Background(), "ROLLBACK", {});
    impl_->Release();
    return res ? Error() : res.error();
  }

  std::shared_ptr<SqliteDriver::Impl> impl_;
  bool done_ = false;
};

}  // namespace

SqliteDriver::~SqliteDriver() { (void)Close(); }

Error SqliteDriver::Close() {
  std::unique_lock lock(impl_->mu);
  if (!impl_->closed) {
    impl_->closed = true;
    impl_->cv.notify_all();
  }
  // A holder closes the connection when it lets go of it; this thread cannot
  // wait for itself.
  if (impl_->busy && impl_->holder == std::this_thread::get_id()) return {};
  impl_->cv.wait(lock, [&] { return !impl_->busy; });
  if (impl_->db == nullptr) return std::exchange(impl_->close_error, Error());
  return impl_->CloseConnection();
}

void SqliteDriver::SetCloserForTesting(int (*closer)(sqlite3*)) {
  std::lock_guard lock(impl_->mu);
  impl_->closer = closer;
}

std::string SqliteDriver::Dialect() const { return std::string(kDialectSqlite); }

Result<ExecResult> SqliteDriver::Exec(const Context& ctx, std::string_view query, const Args& args) {
  if (Error err = impl_->Acquire(ctx, Impl::Hold::kStatement)) return Fail(err);
  auto res = impl_->RunExec(ctx, query, args);
  impl_->Release();
  return res;
}

Error SqliteDriver::Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) {
  if (Error err = impl_->Acquire(ctx, Impl::Hold::kStatement)) return err;
  Error err = impl_->RunQuery(ctx, query, args, on_row);
  impl_->Release();
  return err;
}

Result<std::shared_ptr<sqlrt::Tx>> SqliteDriver::Tx(const Context& ctx) { return BeginTx(ctx, TxOptions{}); }

Result<std::shared_ptr<sqlrt::Tx>> SqliteDriver::BeginTx(const Context& ctx, const TxOptions& opts) {
  if (opts.isolation != IsolationLevel::kDefault && opts.isolation != IsolationLevel::kSerializable) {
    return Fail(Errorf("sqlrt: isolation level {} is not supported", static_cast<int>(opts.isolation)));
  }
  if (opts.read_only) return Fail(Error::New("sqlrt: read-only transactions are not supported"));
  if (Error err = impl_->Acquire(ctx, Impl::Hold::kTx)) return Fail(err);
  auto res = impl_->RunExec(ctx, "BEGIN IMMEDIATE", {});
  if (!res) {
    impl_->Release();
    return Fail(res.error());
  }
  return std::shared_ptr<sqlrt::Tx>(std::make_shared<SqliteTx>(impl_));
}

SqliteStats SqliteDriver::Stats() const {
  std::lock_guard lock(impl_->mu);
  SqliteStats s;
  s.opens = impl_->opens.load(std::memory_order_relaxed);
  s.prepares = impl_->cache.Prepares() + impl_->stats_prepares.load(std::memory_order_relaxed);
  s.cache_hits = impl_->cache.Hits();
  return s;
}

Result<std::shared_ptr<Driver>> OpenSqlite(std::string path, SqliteOptions options) {
  if (path.empty()) return Fail(Error::New("sqlrt: no database path"));
  return std::shared_ptr<Driver>(
      std::make_shared<SqliteDriver>(std::make_shared<SqliteDriver::Impl>(std::move(path), std::move(options))));
}

}  // namespace vantrel::sqlrt

/*
 * Runs the SQLite driver against real database files and checks what a caller can see: returned
 * errors, row contents, counters and files on disk. Tests either open a driver by path in a
 * temporary directory, when the path, the settings or the close matter, or go through
 * SqliteTestDb. An Error converts to true when it holds a failure, so ASSERT_FALSE around Query,
 * Close or Commit means success, while Exec and Tx give a Result that is true on success. The lock
 * tests depend on which thread makes a call, because the holder of the connection and a waiting
 * thread get different answers.
 */
#include "platform/sql/sqlite_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "platform/sql/errors.h"
#include "platform/sql/scan.h"
#include "tests/support/sqlite_test_db.h"
#include "tests/support/temp_dir.h"

namespace vantrel::sqlrt {
namespace {

using namespace std::chrono_literals;
using test::SqliteTestDb;
using ::testing::ElementsAre;

// Parent of the contexts below; it has no deadline, so statements run under it are not cut short.
const Context kBg = Context::Background();

// The reference cast throws std::bad_cast if the test database holds another kind of driver. The
// counters run from the driver's creation, so tests compare two snapshots instead of absolute
// values.
SqliteStats StatsOf(const SqliteTestDb& db) { return dynamic_cast<SqliteDriver&>(db.Driver()).Stats(); }

// The recursive count that runs for minutes unless interrupted.
constexpr std::string_view kLongQuery =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000) SELECT count(*) FROM c";

TEST(SqliteDriverTest, OpensNoFileUntilTheFirstStatementAndAppliesSettingsInOrder) {
  test::TempDir dir;
  const auto file = dir / "lazy.db";
  SqliteOptions options;
  options.pragmas = {"PRAGMA auto_vacuum = INCREMENTAL", "PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON"};
  auto driver = OpenSqlite(file.string(), options);
  ASSERT_TRUE(driver) << driver.error().Message();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ((*driver)->Dialect(), "sqlite3");

  std::vector<std::string> got;
  ASSERT_FALSE((*driver)->Query(kBg, "SELECT * FROM pragma_auto_vacuum, pragma_journal_mode, pragma_foreign_keys", {},
                                [&](const Row& r) {
                                  for (int i = 0; i < 3; ++i) got.emplace_back(r.Text(i));
                                  return Error();
                                }));
  EXPECT_TRUE(std::filesystem::exists(file));
  // auto_vacuum only takes on a new file before the journal mode changes.
  EXPECT_THAT(got, ElementsAre("2", "wal", "1"));
  EXPECT_FALSE((*driver)->Close());
  EXPECT_FALSE((*driver)->Close());  // twice is harmless
  // A closed driver must refuse the statement, not open the file again as it does on first use.
  EXPECT_TRUE(Is((*driver)->Exec(kBg, "SELECT 1", {}).error(), kErrDriverClosed));
}

TEST(SqliteDriverTest, OpenAndSettingFailuresAreTheStatementsErrors) {
  test::TempDir dir;
  {
    // SQLITE_OPEN_CREATE makes a missing file but not a missing directory. OpenSqlite still
    // succeeds, and the failure shows at the first statement.
    auto driver = OpenSqlite((dir / "missing-dir" / "x.db").string(), {});
    ASSERT_TRUE(driver);
    auto res = (*driver)->Exec(kBg, "SELECT 1", {});
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Message(), "unable to open database file");
    // As gives null when the error holds no SqliteError, so this stops the test before the next
    // line dereferences it.
    ASSERT_NE(As<SqliteError>(res.error()), nullptr);
    EXPECT_EQ(As<SqliteError>(res.error())->code, SQLITE_CANTOPEN);
  }
  {
    // The temporary stream is closed at the end of this line, so all 4096 bytes are on disk before
    // the driver opens the file. SQLite checks the header when it first reads the file, which is
    // why the statement below reads the schema table.
    std::ofstream(dir / "garbage.db") << std::string(4096, 'x');
    auto driver = OpenSqlite((dir / "garbage.db").string(), {});
    auto res = (*driver)->Exec(kBg, "SELECT * FROM sqlite_master", {});
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Message(), "file is not a database");
    EXPECT_EQ(As<SqliteError>(res.error())->code, SQLITE_NOTADB);
  }
  {
    SqliteOptions options;
    options.pragmas = {"SELECT no_such_function()"};
    auto driver = OpenSqlite((dir / "setting.db").string(), options);
    auto res = (*driver)->Exec(kBg, "SELECT 1", {});
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Message(), "no such function: no_such_function");
  }
  EXPECT_FALSE(OpenSqlite("", {}));
}

TEST(SqliteDriverTest, PathWithHashAndQuestionMarkOpensThatExactFile) {
  test::TempDir dir;
  // In a URI the question mark would begin parameters and the hash a fragment, so a name read that
  // way would be cut short and opened read-only.
  const auto file = dir / "export #1?mode=ro&x=#y.db";
  auto driver = OpenSqlite(file.string(), {});
  ASSERT_TRUE((*driver)->Exec(kBg, "CREATE TABLE t (a)", {}));
  ASSERT_FALSE((*driver)->Close());
  EXPECT_TRUE(std::filesystem::exists(file));
  // One directory entry means that no second file with a shortened name was made beside the
  // expected one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);

  // A relative name that begins with "file:" is a file name, not a URI.
  const auto cwd = std::filesystem::current_path();
  // The working directory belongs to the whole process. Nothing between here and the restore may
  // leave the test early, so the outcome goes into a bool and is checked afterwards; an ASSERT
  // here could strand later tests in a removed directory.
  std::filesystem::current_path(dir.Path());
  auto rel = OpenSqlite("file:rel#a.db?mode=memory", {});
  const bool created = rel && (*rel)->Exec(kBg, "CREATE TABLE t (a)", {}).has_value();
  if (rel) (void)(*rel)->Close();
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(created);
  // Read as a URI, mode=memory would have given an in-memory database and no file.
  EXPECT_TRUE(std::filesystem::exists(dir / "file:rel#a.db?mode=memory"));
}

TEST(SqliteDriverTest, BindsAndReadsEveryKind) {
  SqliteTestDb db;
  db.Exec("CREATE TABLE v (k text, x)");  // x has no type: values keep their storage class
  const Uuid u = *Uuid::Parse("3f1c9a7e-2b4d-4e6f-8a0b-1c2d3e4f5a6b");
  // 2^64 - 2 does not fit a signed 64-bit integer. Its bits read as signed are -2, which is what
  // the table shows below, and ScanValue into a uint64_t turns them back.
  const uint64_t big = std::numeric_limits<uint64_t>::max() - 1;
  const std::vector<std::pair<std::string, Arg>> values = {
      {"null", std::monostate{}},
      {"true", true},
      {"false", false},
      {"neg", int64_t{-7}},
      {"big", big},
      {"float", 1.5},
      {"text", std::string("héllo")},
      {"empty_text", std::string()},
      {"blob", Bytes("\x00\x01\xff", 3)},
      {"empty_blob", Bytes()},
      {"uuid", u},
  };
  for (const auto& [k, v] : values) db.Exec("INSERT INTO v VALUES (?, ?)", {k, v});
  // typeof and quote show the stored class and exact content, so an empty blob (X''), an empty
  // text ('') and NULL stay distinct.
  EXPECT_THAT(db.Rows("SELECT k, typeof(x), quote(x) FROM v"),
              ElementsAre("null|null|NULL", "true|integer|1", "false|integer|0", "neg|integer|-7", "big|integer|-2",
                          "float|real|1.5", "text|text|'héllo'", "empty_text|text|''", "blob|blob|X'0001FF'",
                          "empty_blob|blob|X''", "uuid|text|'3f1c9a7e-2b4d-4e6f-8a0b-1c2d3e4f5a6b'"));

  // Read back through the holders and plain values.
  uint64_t got_big = 0;
  Uuid got_uuid;
  // Starts with content, so the final check fails if scanning a zero-length blob leaves the holder
  // untouched.
  BytesHolder empty{Bytes("stale")};
  ASSERT_FALSE(db.Driver().Query(kBg,
                                 "SELECT (SELECT x FROM v WHERE k = 'big'), (SELECT x FROM v WHERE k = 'uuid'),"
                                 " (SELECT x FROM v WHERE k = 'empty_blob')",
                                 {}, [&](const Row& r) -> Error {
                                   if (Error e = ScanValue(r, 0, got_big)) return e;
                                   if (Error e = ScanValue(r, 1, got_uuid)) return e;
                                   // The variant holds a copy of empty, so the scanned value has
                                   // to be taken out of h again afterwards.
                                   ScanHolder h = empty;
                                   if (Error e = ScanColumn(r, 2, h)) return e;
                                   empty = std::get<BytesHolder>(h);
                                   return {};
                                 }));
  EXPECT_EQ(got_big, big);
  EXPECT_EQ(got_uuid, u);
  EXPECT_TRUE(empty.value.empty());
}

TEST(SqliteDriverTest, ReusesPreparedStatementsAndBoundsTheCache) {
  SqliteOptions options;
  options.statement_cache_size = 2;
  SqliteTestDb db("cache.db", options);
  db.Exec("CREATE TABLE t (a integer)");
  const SqliteStats start = StatsOf(db);
  // The first run prepares the text and the other 49 find it in the cache, which works because a
  // statement is given back after its run.
  for (int64_t i = 0; i < 50; ++i) db.Exec("INSERT INTO t VALUES (?)", {i});
  SqliteStats s = StatsOf(db);
  EXPECT_EQ(s.prepares - start.prepares, 1);
  EXPECT_EQ(s.cache_hits - start.cache_hits, 49);
  EXPECT_EQ(s.opens, 1);

  // A statement whose text is in use (run from a row callback) gets its own.
  int inner_rows = 0;
  const std::string q = "SELECT a FROM t WHERE a < ?";
  // The outer query yields the rows 0 and 1, and for each the inner one walks all 50 rows, giving
  // 100. Sharing one prepared statement would reset the outer loop and replace its bound 2 with
  // 50.
  ASSERT_FALSE(db.Driver().Query(kBg, q, {int64_t{2}}, [&](const Row&) {
    return db.Driver().Query(kBg, q, {int64_t{50}}, [&](const Row&) {
      ++inner_rows;
      return Error();
    });
  }));
  EXPECT_EQ(inner_rows, 100);

  // Two entries at most: the oldest text is prepared again.
  const SqliteStats before = StatsOf(db);
  // With room for two, "SELECT 3" pushes out "SELECT 1", so the last call prepares it again: four
  // calls, four prepares.
  db.Rows("SELECT 1");
  db.Rows("SELECT 2");
  db.Rows("SELECT 3");
  db.Rows("SELECT 1");
  EXPECT_EQ(StatsOf(db).prepares - before.prepares, 4);
}

TEST(SqliteDriverTest, ExecRunsEveryStatementOfATextAndChecksArguments) {
  SqliteTestDb db;
  // The arguments are dealt out across the statements in order: 1 goes to the insert into a, 2 and
  // 3 to the insert into b. The count of 2 is that of the last insert, not the total of 3.
  auto res = db.Driver().Exec(
      kBg, "CREATE TABLE a (x); CREATE TABLE b (y); INSERT INTO a VALUES (?); INSERT INTO b VALUES (?), (?);",
      {int64_t{1}, int64_t{2}, int64_t{3}});
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(res->rows_affected, 2);
  EXPECT_THAT(db.Rows("SELECT (SELECT count(*) FROM a), (SELECT count(*) FROM b)"), ElementsAre("1|2"));
  EXPECT_EQ(db.Driver().Exec(kBg, "INSERT INTO a VALUES (?)", {}).error().Message(),
            "sqlrt: the statement takes 1 arguments, got 0");
  EXPECT_EQ(db.Driver().Query(kBg, "SELECT ?", {int64_t{1}, int64_t{2}}, [](const Row&) { return Error(); }).Message(),
            "sqlrt: the statement takes 1 arguments, got 2");
  // A statement that changes nothing reports no rows, whatever ran before.
  auto ddl = db.Driver().Exec(kBg, "CREATE TABLE c (z)", {});
  ASSERT_TRUE(ddl);
  EXPECT_EQ(ddl->rows_affected, 0);
  // A callback's error ends the query and is returned.
  const Error stop = Error::New("stop");
  int seen = 0;
  // Table b has two rows; a count of 1 shows that the second was not delivered after the error.
  EXPECT_TRUE(Is(
      db.Driver().Query(kBg, "SELECT y FROM b", {}, [&](const Row&) { return ++seen == 1 ? stop : Error(); }), stop));
  EXPECT_EQ(seen, 1);
}

TEST(SqliteDriverTest, AnEndedContextStopsAStatementAndTheConnectionStaysUsable) {
  SqliteTestDb db;
  {
    auto [ctx, cancel] = WithCancel(kBg);
    cancel();
    EXPECT_TRUE(Is(db.Driver().Exec(ctx, "SELECT 1", {}).error(), kErrCanceled));
  }
  auto [ctx, cancel] = WithCancel(kBg);
  // Declared after cancel, so it is destroyed and joined first and cannot call a cancel that is
  // gone. The 100ms let the query get going, so this covers interruption in mid-run, unlike the
  // block above.
  std::jthread canceller([&cancel] {
    std::this_thread::sleep_for(100ms);
    cancel();
  });
  const auto start = Clock::now();
  Error err = db.Driver().Query(ctx, kLongQuery, {}, [](const Row&) { return Error(); });
  const auto took = Clock::now() - start;
  // The caller gets the context's error, not SQLite's own code for an interrupted statement.
  EXPECT_EQ(err.Message(), "context canceled");
  EXPECT_TRUE(Is(err, kErrCanceled));
  EXPECT_LT(took, 3s);
  EXPECT_THAT(db.Rows("SELECT 1 + 1"), ElementsAre("2"));

  auto [deadline_ctx, cancel_deadline] = WithTimeout(kBg, 100ms);
  EXPECT_EQ(db.Driver().Exec(deadline_ctx, kLongQuery, {}).error().Message(), "context deadline exceeded");
  cancel_deadline();
  EXPECT_THAT(db.Rows("SELECT 3"), ElementsAre("3"));

  // A statement run from a row callback ends with its own context; the
  // outer query goes on.
  int outer_rows = 0;
  Error inner_err;
  // SQLite's interrupt call acts on all statements running on a connection, and the outer query is
  // still open while the inner one times out. Two rows and no error show that it survives.
  Error outer_err = db.Driver().Query(kBg, "SELECT 1 UNION ALL SELECT 2", {}, [&](const Row&) -> Error {
    if (++outer_rows == 1) {
      auto [inner, cancel_inner] = WithTimeout(kBg, 100ms);
      inner_err = db.Driver().Exec(inner, kLongQuery, {}).error();
      cancel_inner();
    }
    return {};
  });
  EXPECT_FALSE(outer_err) << outer_err.Message();
  EXPECT_EQ(outer_rows, 2);
  EXPECT_EQ(inner_err.Message(), "context deadline exceeded");
}

TEST(SqliteDriverTest, ATransactionHoldsTheConnectionUntilItEnds) {
  SqliteTestDb db;
  db.Exec("CREATE TABLE t (a integer)");
  auto tx = db.Driver().Tx(kBg);
  ASSERT_TRUE(tx) << tx.error().Message();
  ASSERT_TRUE((*tx)->Exec(kBg, "INSERT INTO t VALUES (1)", {}));

  // The thread that holds the transaction gets an error instead of waiting for itself.
  EXPECT_FALSE(db.Driver().Exec(kBg, "SELECT 1", {}));
  EXPECT_EQ(db.Driver().Tx(kBg).error().Message(),
            "sqlrt: cannot begin a transaction while this thread holds the connection");
  // A waiter whose context ends gives up with the context's error.
  {
    auto [ctx, cancel] = WithTimeout(kBg, 50ms);
    Error err;
    // The temporary thread is joined on the same line, so err is complete when it is read. A
    // separate thread is needed because the holder itself would be refused at once, without
    // waiting.
    std::jthread([&] { err = db.Driver().Exec(ctx, "SELECT 1", {}).error(); }).join();
    EXPECT_TRUE(Is(err, kErrDeadlineExceeded)) << err.Message();
  }
  // Another thread waits and then sees the committed row.
  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  std::jthread waiter([&] {
    seen = db.Rows("SELECT count(*) FROM t");
    done = true;
  });
  // Gives the waiter time to reach the lock; done must still be false because the transaction
  // holds the connection.
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(done.load());
  ASSERT_FALSE((*tx)->Commit());
  waiter.join();
  EXPECT_THAT(seen, ElementsAre("1"));
  EXPECT_TRUE(Is((*tx)->Commit(), kErrTxDone));
  EXPECT_TRUE(Is((*tx)->Exec(kBg, "SELECT 1", {}).error(), kErrTxDone));

  // Rollback, and a transaction dropped without an end, undo their writes.
  {
    auto rb = db.Driver().Tx(kBg);
    ASSERT_TRUE((*rb)->Exec(kBg, "INSERT INTO t VALUES (2)", {}));
    ASSERT_FALSE((*rb)->Rollback());
  }
  {
    // Leaving the scope drops the transaction without Commit or Rollback. The query below proves
    // both that row 3 was undone and that the connection was let go.
    auto dropped = db.Driver().Tx(kBg);
    ASSERT_TRUE((*dropped)->Exec(kBg, "INSERT INTO t VALUES (3)", {}));
  }
  EXPECT_THAT(db.Rows("SELECT a FROM t"), ElementsAre("1"));
}

// A close that fails as sqlite3_close_v2 does on misuse: the connection
// stays open, kept here for the test to close.
sqlite3* unclosed = nullptr;
// The closer is a plain function pointer and cannot capture, so the connection is handed to the
// test through a global.
int FailingClose(sqlite3* db) {
  unclosed = db;
  return SQLITE_BUSY;
}

TEST(SqliteDriverTest, ACloseWhileAStatementHoldsTheConnectionReturnsTheCloseError) {
  test::TempDir dir;
  {
    auto driver = OpenSqlite((dir / "other-thread.db").string(), {});
    ASSERT_TRUE(driver);
    dynamic_cast<SqliteDriver&>(**driver).SetCloserForTesting(&FailingClose);
    Error closed;
    std::atomic<bool> returned{false};
    // Lives outside the callback on purpose: joining inside it would deadlock, since Close waits
    // for the very query that runs the callback.
    std::optional<std::jthread> closer;
    ASSERT_FALSE((*driver)->Query(kBg, "SELECT 1", {}, [&](const Row&) -> Error {
      closer.emplace([&] {
        closed = (*driver)->Close();
        returned = true;
      });
      // The Close has begun once it refuses statements; it waits for this one.
      for (const auto deadline = Clock::now() + 5s; Clock::now() < deadline; std::this_thread::yield()) {
        // Statements from the holding thread are allowed inside a callback, so this one succeeds
        // until Close has begun. The deadline keeps a Close that does not start from hanging the
        // test.
        auto res = (*driver)->Exec(kBg, "SELECT 2", {});
        if (!res && Is(res.error(), kErrDriverClosed)) break;
      }
      std::this_thread::sleep_for(50ms);
      EXPECT_FALSE(returned.load());
      return {};
    }));
    closer->join();
    EXPECT_EQ(closed.Message(), "database is locked");
    ASSERT_NE(As<SqliteError>(closed), nullptr);
    EXPECT_EQ(As<SqliteError>(closed)->code, SQLITE_BUSY);
    // The failure is reported once; a further Close has nothing left to return.
    EXPECT_FALSE((*driver)->Close());
    ASSERT_NE(unclosed, nullptr);
    // Closes the connection the fake closer left open. Setting the global to null keeps the next
    // block's check from passing on this old handle.
    sqlite3_close_v2(std::exchange(unclosed, nullptr));
  }
  {
    // The holder's own thread cannot wait for itself: the connection closes
    // as it lets go, and the next Close returns that close's error.
    auto driver = OpenSqlite((dir / "own-thread.db").string(), {});
    ASSERT_TRUE(driver);
    dynamic_cast<SqliteDriver&>(**driver).SetCloserForTesting(&FailingClose);
    // Starts as a failure, so the check after the query also fails if the callback did not run.
    Error inside = Error::New("not called");
    ASSERT_FALSE((*driver)->Query(kBg, "SELECT 1", {}, [&](const Row&) {
      inside = (*driver)->Close();
      return Error();
    }));
    EXPECT_FALSE(inside) << inside.Message();
    EXPECT_EQ((*driver)->Close().Message(), "database is locked");
    EXPECT_FALSE((*driver)->Close());
    ASSERT_NE(unclosed, nullptr);
    sqlite3_close_v2(std::exchange(unclosed, nullptr));
  }
}

TEST(SqliteDriverTest, BeginTxOptions) {
  SqliteTestDb db;
  // The returned transaction is a temporary that ends with this line and frees the connection.
  // Were it kept, the next two calls could fail because this thread holds the connection and not
  // because of their options.
  EXPECT_TRUE(db.Driver().BeginTx(kBg, TxOptions{IsolationLevel::kSerializable, false}));
  EXPECT_FALSE(db.Driver().BeginTx(kBg, TxOptions{IsolationLevel::kReadCommitted, false}));
  // The isolation level is an accepted one here, so the refusal comes from read_only alone.
  EXPECT_FALSE(db.Driver().BeginTx(kBg, TxOptions{IsolationLevel::kDefault, true}));
}

}  // namespace
}  // namespace vantrel::sqlrt

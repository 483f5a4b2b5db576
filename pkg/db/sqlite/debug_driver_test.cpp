// The statement trace on a real file: the texts of its lines, the cut of
// long arguments, transaction lines in order under one id, and results and
// errors passed through unchanged.
#include "pkg/db/sqlite/debug_driver.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/log/log.h"
#include "platform/sql/sqlite_driver.h"
#include "tests/support/temp_dir.h"

namespace vantrel::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

// A consumed time as the default text form of a duration prints it.
constexpr const char* kDuration = "[0-9.]+(ns|µs|ms|s)";

// Gives each test its own database file, an untraced pool_ and a drv_ that traces the same pool
// into lines_. Setup work that must not show up in the trace goes through pool_.
class DebugDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    auto pool = sqlrt::OpenSqlite((dir_ / "trace.db").string(), {.pragmas = {"PRAGMA foreign_keys = ON"}});
    ASSERT_TRUE(pool) << pool.error().Message();
    pool_ = *pool;
    // The view points into a string that lives only for the call, so each line is copied.
    drv_ = NewDebugDriver(pool_, [this](std::string_view line) { lines_.emplace_back(line); });
    ASSERT_TRUE(pool_->Exec(ctx_, "CREATE TABLE t (a TEXT)", {}));
  }

  // Declared first and so destroyed last: the directory outlives the pool whose file lies in it.
  test::TempDir dir_{"vantrel-trace"};
  Context ctx_ = Context::Background();
  std::shared_ptr<sqlrt::Driver> pool_;
  std::shared_ptr<sqlrt::Driver> drv_;
  std::vector<std::string> lines_;
};

TEST_F(DebugDriverTest, StatementLinesCarryTimeTextAndArgumentsCutAt64Bytes) {
  // "[" + 62 bytes + "]" is exactly 64 bytes; one more byte is cut.
  const std::string fits(62, 'a');
  // In brackets this is 70 bytes, over the limit of 64. The expected text is "[" + 60 bytes +
  // "...", again 64 in all, and the closing bracket is lost.
  const std::string longer(68, 'b');
  ASSERT_TRUE(drv_->Exec(ctx_, "INSERT INTO t (a) VALUES (?)", {fits}));
  ASSERT_TRUE(drv_->Exec(ctx_, "INSERT INTO t (a) VALUES (?)", {longer}));
  int rows = 0;
  // An Error converts to true when it holds a failure, a Result when it holds a value; hence
  // ASSERT_FALSE here and ASSERT_TRUE around Exec.
  ASSERT_FALSE(drv_->Query(ctx_, "SELECT a FROM t WHERE a <> ?", {int64_t{7}}, [&](const sqlrt::Row&) {
    ++rows;
    return Error();
  }));
  // Neither stored text equals 7, so both inserted rows come back; the callback has run for each
  // by the time Query returns.
  EXPECT_EQ(rows, 2);
  ASSERT_THAT(lines_, SizeIs(3));
  // MatchesRegex must match the whole line, so extra text before or after would fail too.
  EXPECT_THAT(lines_[0], MatchesRegex(std::string("db driver Exec \\(consume ") + kDuration +
                                      "\\): query=INSERT INTO t \\(a\\) VALUES \\(\\?\\) args=\\[a{62}\\]"));
  EXPECT_THAT(lines_[1], MatchesRegex(std::string("db driver Exec \\(consume ") + kDuration +
                                      "\\): query=INSERT INTO t \\(a\\) VALUES \\(\\?\\) args=\\[b{60}\\.\\.\\."));
  EXPECT_THAT(lines_[2], MatchesRegex(std::string("db driver Query \\(consume ") + kDuration +
                                      "\\): query=SELECT a FROM t WHERE a <> \\? args=\\[7\\]"));
}

// Both statements fail, yet each still leaves its line, in the same form as a successful one. The
// error text is found only in the returned value.
TEST_F(DebugDriverTest, FailingStatementIsLoggedAndItsErrorPassesUnchanged) {
  auto res = drv_->Exec(ctx_, "INSERT INTO missing (a) VALUES (?)", {std::string("x")});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Message(), "no such table: missing");
  Error err = drv_->Query(ctx_, "SELECT nope FROM t", {}, [](const sqlrt::Row&) { return Error(); });
  EXPECT_EQ(err.Message(), "no such column: nope");
  ASSERT_THAT(lines_, SizeIs(2));
  EXPECT_THAT(lines_[0], MatchesRegex(std::string("db driver Exec \\(consume ") + kDuration +
                                      "\\): query=INSERT INTO missing \\(a\\) VALUES \\(\\?\\) args=\\[x\\]"));
  EXPECT_THAT(lines_[1], MatchesRegex(std::string("db driver Query \\(consume ") + kDuration +
                                      "\\): query=SELECT nope FROM t args=\\[\\]"));
  EXPECT_EQ(drv_->Dialect(), "sqlite3");
}

TEST_F(DebugDriverTest, TransactionLinesShareOneIdFromStartToEnd) {
  auto tx = drv_->Tx(ctx_);
  ASSERT_TRUE(tx) << tx.error().Message();
  ASSERT_TRUE((*tx)->Exec(ctx_, "INSERT INTO t (a) VALUES (?)", {std::string("in tx")}));
  ASSERT_FALSE((*tx)->Query(ctx_, "SELECT a FROM t", {}, [](const sqlrt::Row&) { return Error(); }));
  ASSERT_FALSE((*tx)->Commit());
  ASSERT_THAT(lines_, SizeIs(4));
  // The id starts right after the opening parenthesis and is 36 characters long, the text form of
  // a UUID: 32 hex digits and 4 hyphens.
  const std::string id = lines_[0].substr(std::string("db driver Tx(").size(), 36);
  ASSERT_TRUE(Uuid::Parse(id)) << lines_[0];
  EXPECT_EQ(lines_[0], "db driver Tx(" + id + "): started");
  EXPECT_THAT(lines_[1], MatchesRegex("db driver Tx\\(" + id + "\\)\\.Exec \\(consume " + kDuration +
                                      "\\): query=INSERT INTO t \\(a\\) VALUES \\(\\?\\) args=\\[in tx\\]"));
  EXPECT_THAT(lines_[2],
              MatchesRegex("db driver Tx\\(" + id + "\\)\\.Query \\(consume " + kDuration + "\\): query=SELECT a FROM t args=\\[\\]"));
  EXPECT_EQ(lines_[3], "db driver Tx(" + id + "): committed");

  // Emptied so that the second transaction's lines count from index 0 again.
  lines_.clear();
  auto begun = drv_->BeginTx(ctx_, {});
  ASSERT_TRUE(begun) << begun.error().Message();
  ASSERT_FALSE((*begun)->Rollback());
  ASSERT_THAT(lines_, SizeIs(2));
  // The start line names BeginTx, but the later lines of this transaction say Tx, so the id alone
  // links them.
  const std::string other = lines_[0].substr(std::string("db driver BeginTx(").size(), 36);
  EXPECT_NE(other, id);
  EXPECT_THAT(lines_, ElementsAre("db driver BeginTx(" + other + "): started", "db driver Tx(" + other + "): rollbacked"));
}

TEST_F(DebugDriverTest, FailedCommitIsLoggedBeforeItsErrorAndFailedStartLogsNothing) {
  ASSERT_TRUE(pool_->Exec(ctx_, "CREATE TABLE p (id INTEGER PRIMARY KEY)", {}));
  // A deferred key is checked at commit, not at the insert. The row with 42 has no parent in p, so
  // its insert succeeds and the commit fails, which is the case needed here.
  ASSERT_TRUE(pool_->Exec(ctx_,
                          "CREATE TABLE c (p INTEGER REFERENCES p (id) DEFERRABLE INITIALLY DEFERRED)", {}));
  auto tx = drv_->Tx(ctx_);
  ASSERT_TRUE(tx);
  ASSERT_TRUE((*tx)->Exec(ctx_, "INSERT INTO c (p) VALUES (?)", {int64_t{42}}));
  Error err = (*tx)->Commit();
  EXPECT_EQ(err.Message(), "FOREIGN KEY constraint failed");
  // The start, the insert and the commit line, the last one present although the commit returned
  // an error.
  ASSERT_THAT(lines_, SizeIs(3));
  EXPECT_THAT(lines_[2], MatchesRegex("db driver Tx\\(.{36}\\): committed"));

  lines_.clear();
  // The driver refuses this isolation level, which gives a start that fails without touching any
  // table.
  auto refused = drv_->BeginTx(ctx_, {.isolation = sqlrt::IsolationLevel::kReadCommitted});
  EXPECT_FALSE(refused);
  EXPECT_THAT(lines_, SizeIs(0));
}

TEST_F(DebugDriverTest, TraceLoggerWritesOnlyAtLevelTrace) {
  auto traced = NewDebugDriver(pool_, [](std::string_view line) { log::T(line); });
  // The level is global to the process, so it is put back at the end for the tests that follow.
  const log::LogLevel saved = log::CurrentLevel;
  for (log::LogLevel level : {log::LogLevel::Debug, log::LogLevel::Trace}) {
    log::CurrentLevel = level;
    // Each round opens and closes its own capture, so the output of one level cannot mix with the
    // other's.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(traced->Exec(ctx_, "DELETE FROM t", {}));
    const std::string out = testing::internal::GetCapturedStdout();
    if (level == log::LogLevel::Trace) {
      // The logger's own prefix is left open except for the level name; the trace line must follow
      // it and end the output with a single newline.
      EXPECT_THAT(out, MatchesRegex(std::string(".*TRACE.*: db driver Exec \\(consume ") + kDuration +
                                    "\\): query=DELETE FROM t args=\\[\\]\n"));
    } else {
      EXPECT_EQ(out, "");
    }
  }
  log::CurrentLevel = saved;
}

}  // namespace
}  // namespace vantrel::sqlite

/*
 * Sends one run of statements and transactions through a logging driver around a SQLite test
 * database. Results are checked as the calls return and the collected lines together at the end,
 * so the order of the calls fixes the index of each line.
 */
#include "platform/sql/logging_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/sqlite_test_db.h"

namespace vantrel::sqlrt {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

const Context kBg = Context::Background();

TEST(LoggingDriverTest, LogsEveryStatementAndPassesResultsThrough) {
  test::SqliteTestDb db;
  std::vector<std::string> lines;
  auto drv = NewLoggingDriver(db.Shared(), [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(drv->Dialect(), "sqlite3");
  ASSERT_TRUE(drv->Exec(kBg, "CREATE TABLE t (a, b)", {}));
  auto res = drv->Exec(kBg, "INSERT INTO t VALUES (?, ?)", {int64_t{1}, Bytes("\x07")});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->rows_affected, 1);
  int rows = 0;
  ASSERT_FALSE(drv->Query(kBg, "SELECT a FROM t WHERE a = ?", {int64_t{1}}, [&](const Row&) {
    ++rows;
    return Error();
  }));
  EXPECT_EQ(rows, 1);
  // Fails, yet still has its line (lines[3]), since a line is written before its statement runs.
  EXPECT_EQ(drv->Exec(kBg, "SELECT missing", {}).error().Message(), "no such column: missing");

  auto tx = drv->Tx(kBg);
  ASSERT_TRUE(tx);
  ASSERT_TRUE((*tx)->Exec(kBg, "DELETE FROM t", {}));
  ASSERT_FALSE((*tx)->Query(kBg, "SELECT 1", {}, [](const Row&) { return Error(); }));
  ASSERT_FALSE((*tx)->Rollback());
  // The first transaction must have ended by now: SqliteDriver refuses to begin another on the
  // thread that holds the connection.
  auto begun = drv->BeginTx(kBg, {});
  ASSERT_TRUE(begun);
  ASSERT_FALSE((*begun)->Commit());
  EXPECT_FALSE(drv->BeginTx(kBg, TxOptions{.read_only = true}));  // the wrapped driver's refusal, not logged

  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Exec: query=CREATE TABLE t (a, b) args=[]");
  EXPECT_EQ(lines[1], "Exec: query=INSERT INTO t VALUES (?, ?) args=[1 [7]]");
  EXPECT_EQ(lines[2], "Query: query=SELECT a FROM t WHERE a = ? args=[1]");
  EXPECT_EQ(lines[3], "Exec: query=SELECT missing args=[]");
  EXPECT_THAT(lines[4], MatchesRegex("Tx\\([0-9a-f-]+\\): started"));
  // "Tx(" takes 3 characters, the id 36 and ")" one, so the first 40 are the prefix shared by this
  // transaction's lines.
  EXPECT_EQ(lines[5], lines[4].substr(0, 40) + ".Exec: query=DELETE FROM t args=[]");
  EXPECT_EQ(lines[6], lines[4].substr(0, 40) + ".Query: query=SELECT 1 args=[]");
  EXPECT_EQ(lines[7], lines[4].substr(0, 40) + ": rolled back");
  EXPECT_THAT(lines[8], MatchesRegex("BeginTx\\([0-9a-f-]+\\): started"));
  EXPECT_THAT(lines[9], MatchesRegex("Tx\\([0-9a-f-]+\\): committed"));
  // The id starts at 8 after "BeginTx(" and at 3 after "Tx("; both lines must carry the same one.
  EXPECT_EQ(lines[9].substr(3, 36), lines[8].substr(8, 36));
  EXPECT_EQ(db.Rows("SELECT count(*) FROM t"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace vantrel::sqlrt

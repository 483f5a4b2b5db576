/*
 * Checks error classification from both sides: errors that SQLite raises for real failing
 * statements, and errors the runtime builds itself. The first test compares text, extended code
 * and classification for each statement; the second needs no database.
 */
#include "platform/sql/errors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/sqlite_test_db.h"

namespace vantrel::sqlrt {
namespace {

TEST(ErrorsTest, ClassifiesFailedStatementsOnARealFile) {
  test::SqliteTestDb db;
  // The seed rows make each case break one rule: name 'a' and id 1 are taken, and p has no row 9.
  // A failed INSERT adds nothing, so the cases don't affect each other.
  db.Exec(
      "CREATE TABLE p (id integer PRIMARY KEY);"
      "CREATE TABLE c (id integer PRIMARY KEY, name text NOT NULL UNIQUE, n integer CHECK (n > 0),"
      " p integer REFERENCES p (id));"
      "INSERT INTO p VALUES (1); INSERT INTO c VALUES (1, 'a', 1, 1)");
  struct Case {
    std::string sql;
    std::string text;
    int extended;
    bool constraint;
  };
  // A duplicate primary key has the same "UNIQUE constraint failed" wording as a duplicate name;
  // only the extended code tells them apart.
  const std::vector<Case> cases = {
      {"INSERT INTO c VALUES (2, 'a', 1, 1)", "UNIQUE constraint failed: c.name", SQLITE_CONSTRAINT_UNIQUE, true},
      {"INSERT INTO c VALUES (1, 'b', 1, 1)", "UNIQUE constraint failed: c.id", SQLITE_CONSTRAINT_PRIMARYKEY, true},
      {"INSERT INTO c VALUES (3, 'c', 1, 9)", "FOREIGN KEY constraint failed", SQLITE_CONSTRAINT_FOREIGNKEY, true},
      {"INSERT INTO c VALUES (4, 'd', 0, 1)", "CHECK constraint failed: n > 0", SQLITE_CONSTRAINT_CHECK, true},
      {"INSERT INTO c VALUES (5, NULL, 1, 1)", "NOT NULL constraint failed: c.name", SQLITE_CONSTRAINT_NOTNULL, false},
      {"INSERT INTO nowhere VALUES (1)", "no such table: nowhere", SQLITE_ERROR, false},
  };
  for (const Case& c : cases) {
    auto res = db.Driver().Exec(Context::Background(), c.sql, {});
    ASSERT_FALSE(res) << c.sql;
    EXPECT_EQ(res.error().Message(), c.text) << c.sql;
    // The assertion stops the test before the next line would dereference a null payload.
    ASSERT_NE(As<SqliteError>(res.error()), nullptr) << c.sql;
    EXPECT_EQ(As<SqliteError>(res.error())->extended_code, c.extended) << c.sql;
    EXPECT_EQ(IsConstraintError(res.error()), c.constraint) << c.sql;
    EXPECT_FALSE(IsNotFound(res.error()));
  }
}

TEST(ErrorsTest, TheRuntimesOwnReports) {
  const Error nf = NewNotFoundError();
  EXPECT_EQ(nf.Message(), "record not found");
  EXPECT_TRUE(IsNotFound(nf));
  // Wrapping with Errorf must keep the payload reachable, so callers can add context without
  // losing the classification.
  EXPECT_TRUE(IsNotFound(Errorf("wrapped: {}", nf)));
  EXPECT_FALSE(IsConstraintError(nf));
  const Error ce = NewConstraintError("linked elsewhere");
  EXPECT_TRUE(IsConstraintError(ce));
  EXPECT_TRUE(IsConstraintError(Errorf("wrapped: {}", ce)));
  EXPECT_FALSE(IsNotFound(ce));
  EXPECT_FALSE(IsConstraintError(Error::New("UNIQUE constraint failed: t.a")));  // text alone is no classification
}

}  // namespace
}  // namespace vantrel::sqlrt

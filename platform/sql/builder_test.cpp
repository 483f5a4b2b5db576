/*
 * Checks the builders by comparing the exact statement text and formatted arguments, then runs
 * awkward names and values against a real SQLite database. The text checks pin quoting,
 * parentheses, clause order and argument order, so a change in any of these shows up as a plain
 * string difference. Errors are checked through the same helpers, which turn a failed Query into
 * text.
 */
#include "platform/sql/builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/sqlite_test_db.h"

namespace vantrel::sqlrt {
namespace {

using ::testing::ElementsAre;

// Returns a failure as "error: " plus its message, so one string comparison covers both outcomes.
std::string Text(const Selector& s) {
  auto q = s.Query();
  return q ? q->first : "error: " + q.error().Message();
}

std::string ArgsOf(const Selector& s) {
  auto q = s.Query();
  return q ? FormatArgs(q->second) : "error";
}

TEST(BuilderTest, QuotesIdentifiersAndTakesOnlyWellFormedReferencesAsTheyAre) {
  EXPECT_EQ(Quote("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(Quote(""), "\"\"");
  // Pairs of input and expected text. In the OR 1=1 case the part after the dot starts with a
  // quoted identifier of length 4 but is 11 characters long, so the input is not a reference and
  // its quotes are doubled.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"id", "\"id\""},
      {"\"t\".\"id\"", "\"t\".\"id\""},
      {"\"a\"\"b\"", "\"a\"\"b\""},
      {"t.id", "\"t.id\""},                         // a plain name with a dot is one name
      {"\"t\".\"id\" OR 1=1", "\"\"\"t\"\".\"\"id\"\" OR 1=1\""},  // not a reference: quoted whole
      {"\"unterminated", "\"\"\"unterminated\""},
      {"\"a\"b\"", "\"\"\"a\"\"b\"\"\""},
      {"LENGTH(chunk)", "\"LENGTH(chunk)\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(QuoteColumn(in), want) << in;
}

TEST(BuilderTest, SelectorStatements) {
  Selector t;
  t.From("chunks");
  EXPECT_EQ(t.C("id"), "\"chunks\".\"id\"");
  EXPECT_EQ(t.C("\"x\".\"y\""), "\"x\".\"y\"");

  // `build` receives a selector that already reads from chunks and adds what the case needs.
  struct Case {
    std::function<void(Selector&)> build;
    std::string sql;
    std::string args;
  };
  const std::vector<Case> cases = {
      {[](Selector&) {}, "SELECT * FROM \"chunks\"", "[]"},
      {[](Selector& s) { s.Select(s.Columns({"id", "chunk"})); },
       "SELECT \"chunks\".\"id\", \"chunks\".\"chunk\" FROM \"chunks\"", "[]"},
      {[](Selector& s) {
         s.Select({s.C("id")}).AppendSelectExprAs("LENGTH(chunk)", "size");
         // Two Where calls give one condition with each side in parentheses. The limit is bound
         // too, which is why 1000 closes the argument list.
         s.Where(EQ(s.C("sequence_chunks"), std::string("u"))).Where(GT(s.C("id"), uint64_t{7}));
         s.OrderBy(Asc(s.C("id"))).Limit(1000);
       },
       "SELECT \"chunks\".\"id\", LENGTH(chunk) AS \"size\" FROM \"chunks\" WHERE (\"chunks\".\"sequence_chunks\" = ?) AND "
       "(\"chunks\".\"id\" > ?) ORDER BY \"chunks\".\"id\" ASC LIMIT ?",
       "[u 7 1000]"},
      // An offset alone reads every row after it; a bounded limit is the caller's.
      {[](Selector& s) { s.Offset(10); }, "SELECT * FROM \"chunks\" LIMIT ? OFFSET ?", "[-1 10]"},
      {[](Selector& s) { s.Offset(10).Limit(2147483647); }, "SELECT * FROM \"chunks\" LIMIT ? OFFSET ?", "[2147483647 10]"},
      {[](Selector& s) { s.Limit(5).Offset(10); }, "SELECT * FROM \"chunks\" LIMIT ? OFFSET ?", "[5 10]"},
      {[](Selector& s) {
         // The calls come in a different order from the clauses, and the text must still follow
         // SQL's order. Arguments of the nested predicates come out flat, from left to right.
         s.Distinct().Select({"id"}).GroupBy({"id", "chunk"}).OrderBy(Desc("id")).Where(
             Or({In("id", {int64_t{1}, int64_t{2}}), And({IsNull("chunk"), Not(NEQ("id", int64_t{3}))})}));
       },
       "SELECT DISTINCT \"id\" FROM \"chunks\" WHERE (\"id\" IN (?, ?)) OR ((\"chunk\" IS NULL) AND (NOT (\"id\" <> ?))) "
       "GROUP BY \"id\", \"chunk\" ORDER BY \"id\" DESC",
       "[1 2 3]"},
      {[](Selector& s) { s.Where(In("id", {})).Where(NotIn("id", {})); },
       "SELECT * FROM \"chunks\" WHERE (FALSE) AND (TRUE)", "[]"},
      {[](Selector& s) {
         // The sub-selection is used twice, so its text and its argument Auto both appear twice.
         auto sub = Select({"id"});
         sub->From("sequences").Where(EQ("upload_method", std::string("Auto")));
         // Must precede s.C below, which then qualifies with "c" instead of "chunks".
         s.As("c");
         s.Where(InSelect(s.C("sequence_chunks"), sub)).Where(Exists(sub));
       },
       "SELECT * FROM \"chunks\" AS \"c\" WHERE (\"c\".\"sequence_chunks\" IN (SELECT \"id\" FROM \"sequences\" WHERE "
       "\"upload_method\" = ?)) AND (EXISTS (SELECT \"id\" FROM \"sequences\" WHERE \"upload_method\" = ?))",
       "[Auto Auto]"},
  };
  for (const Case& c : cases) {
    // A copy for each case keeps one build step from leaking into the next.
    Selector s = t;
    c.build(s);
    EXPECT_EQ(Text(s), c.sql);
    EXPECT_EQ(ArgsOf(s), c.args);
  }

  Selector outer;
  // FromSelect is evaluated before the argument of Select, so outer.C already sees the alias t1.
  outer.FromSelect(t.Clone(), "t1").Select({outer.C("id")});
  EXPECT_EQ(Text(outer), "SELECT \"t1\".\"id\" FROM (SELECT * FROM \"chunks\") AS \"t1\"");
  EXPECT_EQ(outer.Table(), "t1");
}

TEST(BuilderTest, SelectedColumnsCloneAndRecordedErrors) {
  Selector s;
  s.From("t").Select({"a"}).AppendSelectExpr("COUNT(*)").AppendSelect({"b"});
  EXPECT_THAT(s.SelectedColumns(), ElementsAre("\"a\"", "\"b\""));
  auto copy = s.Clone();
  // Changes only the clone; the next check shows that the original kept its selection and got no
  // condition.
  copy->ClearSelect().Where(EQ("a", int64_t{1}));
  EXPECT_EQ(Text(s), "SELECT \"a\", COUNT(*), \"b\" FROM \"t\"");
  EXPECT_EQ(Text(*copy), "SELECT * FROM \"t\" WHERE \"a\" = ?");

  // A recorded error keeps the statement from being built, also through a
  // sub-selection or a predicate built from it.
  auto broken = Select();
  broken->From("t").AddError(Error::New("invalid field \"x\" for query"));
  EXPECT_EQ(Text(*broken), "error: invalid field \"x\" for query");
  Selector uses;
  uses.From("u").Where(InSelect("a", broken));
  EXPECT_EQ(Text(uses), "error: invalid field \"x\" for query");
  Selector from;
  from.FromSelect(broken, "b");
  EXPECT_EQ(Text(from), "error: invalid field \"x\" for query");
  broken->AddError(Error::New("second"));
  // Messages are joined by a newline in the order they were added.
  EXPECT_EQ(broken->Err().Message(), "invalid field \"x\" for query\nsecond");

  Selector many;
  many.From("t").Where(In("id", std::vector<Arg>(kMaxVariables, int64_t{1})));
  EXPECT_TRUE(many.Query());
  // The list alone uses up the allowed number of arguments. The limit is bound as one more, which
  // brings the count to 32767 and makes Query fail.
  many.Limit(1);
  EXPECT_EQ(Text(many), "error: too many SQL variables: 32767");
}

TEST(BuilderTest, UpdateBuilderKeepsOneAssignmentPerColumn) {
  UpdateBuilder u("t");
  EXPECT_FALSE(u.Query());  // no assignment
  // The second Set of "a" replaces the value 1 with 5 but keeps its first place. SetNull binds
  // nothing, so the arguments are 5, 2 and xy, followed by 9 from the condition.
  u.Set("a", int64_t{1}).SetNull("b").Add("c", int64_t{2}).Set("a", int64_t{5}).SetExpr("d", "LENGTH(?)", {std::string("xy")});
  u.Where(EQ("\"t\".\"id\"", int64_t{9}));
  auto q = u.Query();
  ASSERT_TRUE(q) << q.error().Message();
  EXPECT_EQ(q->first,
            "UPDATE \"t\" SET \"a\" = ?, \"b\" = NULL, \"c\" = COALESCE(\"c\", 0) + ?, \"d\" = LENGTH(?) WHERE \"t\".\"id\" = ?");
  EXPECT_EQ(FormatArgs(q->second), "[5 2 xy 9]");
}

// Awkward names reach the file as exactly those names, and values never
// become statement text.
TEST(BuilderTest, AwkwardIdentifiersOnARealFile) {
  test::SqliteTestDb db;
  const std::string table = "odd \"table\" name";
  // Holds quotes, a semicolon and a comment marker, so the statement would break or run a second
  // command if the name were not quoted properly.
  const std::string col = "a \"col\"; DROP TABLE x; --";
  // The table named in the DROP text; the last check finds it still there.
  db.Exec("CREATE TABLE x (y)");
  db.Exec("CREATE TABLE " + Quote(table) + " (" + Quote(col) + " text, \"id\" integer)");
  db.Exec("INSERT INTO " + Quote(table) + " VALUES (?, 1), (?, 2)", {std::string("'); DROP TABLE x; --"), std::string("b")});

  Selector s;
  // Leaves out the row holding b, so just the row whose value looks like SQL is returned.
  s.From(table).Select(s.Columns({col, "id"})).Where(NEQ(s.C(col), std::string("b")));
  auto q = s.Query();
  ASSERT_TRUE(q) << q.error().Message();
  std::vector<std::string> rows = db.Rows(q->first, q->second);
  EXPECT_THAT(rows, ElementsAre("'); DROP TABLE x; --|1"));

  UpdateBuilder u(table);
  // The temporary selector serves only to make a qualified reference with the table name quoted.
  u.Set(col, std::string("c")).Where(EQ(Selector().From(table).C("id"), int64_t{2}));
  auto uq = u.Query();
  ASSERT_TRUE(uq);
  db.Exec(uq->first, uq->second);
  // Only the row with id 2 was updated.
  EXPECT_THAT(db.Rows("SELECT " + Quote(col) + " FROM " + Quote(table) + " ORDER BY id"), ElementsAre("'); DROP TABLE x; --", "c"));
  EXPECT_THAT(db.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), ElementsAre(table, "x"));
}

}  // namespace
}  // namespace vantrel::sqlrt

/*
 * Runs the graph operations against a real SQLite database with two small tables and compares the
 * rows left behind, the ids returned and, where it matters, the statements sent. The fixture
 * offers two ways in: db_.Driver() runs unlogged, while logged_ wraps the same database and
 * appends its lines to log_. Spec builders and Collect keep the cases short by supplying edges,
 * node columns and a text form of each row. Ids of kids are written out as numbers in the tests,
 * so the order of inserts within a test matters.
 */
#include "platform/sql/graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sql/errors.h"
#include "platform/sql/logging_driver.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::sqlrt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Context kBg = Context::Background();
// The parsed result is dereferenced at once, so these texts must stay valid UUIDs.
const Uuid kP1 = *Uuid::Parse("00000000-0000-4000-8000-000000000001");
const Uuid kP2 = *Uuid::Parse("00000000-0000-4000-8000-000000000002");

// Parents with a UUID id and kids with an auto-increment id and a nullable
// foreign key (so that links can be made and undone).
class GraphTest : public ::testing::Test {
 protected:
  GraphTest() {
    // AUTOINCREMENT numbers the kids from 1 in insert order. The UNIQUE name gives tests a
    // constraint to break, `total` may be NULL while `n` starts at 0, and the cascade removes kids
    // along with their parent.
    db_.Exec(
        "CREATE TABLE parents (id uuid NOT NULL PRIMARY KEY, name text UNIQUE, n integer NOT NULL DEFAULT 0, total "
        "integer);"
        "CREATE TABLE kids (id integer PRIMARY KEY AUTOINCREMENT, v integer NOT NULL,"
        " parent_kids uuid REFERENCES parents (id) ON DELETE CASCADE)");
    logged_ = NewLoggingDriver(db_.Shared(), [this](std::string_view line) { log_.emplace_back(line); });
  }

  // `n` is left to its default, so a fresh parent reads n = 0; `total` is NULL unless given.
  void AddParent(const Uuid& id, const std::string& name, Arg total = std::monostate{}) {
    db_.Exec("INSERT INTO parents (id, name, total) VALUES (?, ?, ?)", {id, name, total});
  }

  // The edge seen from a parent: the nodes are kid ids. Called without nodes, it stands for every
  // kid of the parent when used in a clear.
  static EdgeSpec KidsEdge(std::vector<Arg> nodes = {}) {
    return EdgeSpec{
        Rel::kO2M, false, "kids", {"parent_kids"}, EdgeTarget{std::move(nodes), IdSpec{"id", FieldType::kInt64, {}}}};
  }
  // The same foreign-key column seen from a kid, so the nodes here are parent UUIDs.
  static EdgeSpec ParentEdge(std::vector<Arg> nodes = {}) {
    return EdgeSpec{
        Rel::kM2O, true, "kids", {"parent_kids"}, EdgeTarget{std::move(nodes), IdSpec{"id", FieldType::kUuid, {}}}};
  }
  static NodeSpec Parents() {
    return NodeSpec{"parents", {"id", "name", "n", "total"}, IdSpec{"id", FieldType::kUuid, {}}};
  }
  static NodeSpec Kids() { return NodeSpec{"kids", {"id", "v", "parent_kids"}, IdSpec{"id", FieldType::kInt64, {}}}; }

  // Steps that collect each row as "col=value ..." text.
  void Collect(ScanValuesFunc& scan, AssignFunc& assign, std::vector<std::string>& rows) {
    // One AnyHolder per column, whatever its name, lets a query return columns that the node spec
    // does not list.
    scan = [](const std::vector<std::string>& cols) -> Result<std::vector<ScanHolder>> {
      return std::vector<ScanHolder>(cols.size(), AnyHolder{});
    };
    // `rows` is captured by reference and must outlive the spec that holds this step.
    assign = [&rows](const std::vector<std::string>& cols, std::vector<ScanHolder>& values) -> Error {
      std::string line;
      for (size_t i = 0; i < cols.size(); ++i) {
        const auto& v = std::get<AnyHolder>(values[i]).value;
        std::string text = std::visit(
            [](const auto& x) -> std::string {
              using T = std::decay_t<decltype(x)>;
              // NULL gets its own word, so that it can't be mistaken for an empty text.
              if constexpr (std::is_same_v<T, std::monostate>)
                return "NULL";
              else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double>)
                return fmt::format("{}", x);
              else
                return std::string(x);
            },
            v);
        line += (i > 0 ? " " : "") + cols[i] + "=" + text;
      }
      rows.push_back(std::move(line));
      return {};
    };
  }

  // The spec is taken by value, so a test can run it, change it and run it again; its own scan
  // steps are replaced here.
  std::vector<std::string> Query(QuerySpec spec) {
    std::vector<std::string> rows;
    Collect(spec.scan_values, spec.assign, rows);
    // A failure becomes the last row, after any rows read before it, so one ElementsAre can check
    // both results and errors.
    if (Error err = QueryNodes(kBg, db_.Driver(), spec)) rows.push_back("error: " + err.Message());
    return rows;
  }

  // Counts statements sent straight to the driver and those sent through a transaction, whose
  // lines carry a prefix ending in ")". Lines for the start and the commit are left out, so two
  // inserts in one transaction give 2.
  size_t Statements() const {
    return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [](const std::string& l) {
      return l.starts_with("Exec:") || l.starts_with("Query:") || l.find(").Exec:") != std::string::npos ||
             l.find(").Query:") != std::string::npos;
    }));
  }

  test::SqliteTestDb db_;
  std::shared_ptr<Driver> logged_;
  std::vector<std::string> log_;
};

TEST_F(GraphTest, CreateNodeWritesFieldsAndEdges) {
  CreateSpec parent{
      "parents", IdSpec{"id", FieldType::kUuid, kP1}, {{"name", FieldType::kString, std::string("a")}}, {}};
  ASSERT_FALSE(CreateNode(kBg, db_.Driver(), parent));
  CreateSpec kid{
      "kids", IdSpec{"id", FieldType::kInt64, {}}, {{"v", FieldType::kInt64, int64_t{7}}}, {ParentEdge({kP1})}};
  ASSERT_FALSE(CreateNode(kBg, db_.Driver(), kid));
  // The spec came without an id; the first kid gets 1, written back into the spec.
  EXPECT_EQ(std::get<int64_t>(kid.id.value), 1);
  CreateSpec loose{"kids", IdSpec{"id", FieldType::kInt64, {}}, {{"v", FieldType::kInt64, int64_t{8}}}, {}};
  ASSERT_FALSE(CreateNode(kBg, db_.Driver(), loose));
  EXPECT_EQ(std::get<int64_t>(loose.id.value), 2);

  // A one-to-many edge links only targets without a parent, in one
  // transaction with the insert.
  CreateSpec p2{"parents", IdSpec{"id", FieldType::kUuid, kP2}, {}, {KidsEdge({int64_t{2}})}};
  // Kid 2 was created without a parent, so the link finds its key NULL.
  ASSERT_FALSE(CreateNode(kBg, db_.Driver(), p2));
  CreateSpec p3{"parents", IdSpec{"id", FieldType::kUuid, Uuid::New()}, {}, {KidsEdge({int64_t{1}, int64_t{9}})}};
  // Kid 1 already belongs to kP1 and kid 9 does not exist, so 0 of 2 targets are linked and the
  // insert of the third parent is rolled back.
  Error err = CreateNode(kBg, db_.Driver(), p3);
  EXPECT_TRUE(IsConstraintError(err)) << err.Message();
  // SQLite sorts NULL before any text, so the nameless kP2 comes first.
  EXPECT_THAT(db_.Rows("SELECT id, name, n, total FROM parents ORDER BY name"),
              ElementsAre(std::string(kP2.String()) + "|NULL|0|NULL", std::string(kP1.String()) + "|a|0|NULL"));
  // Kid 1 still points at kP1: the failed create took nothing over.
  EXPECT_THAT(db_.Rows("SELECT id, v, parent_kids FROM kids"),
              ElementsAre("1|7|" + kP1.String(), "2|8|" + kP2.String()));
}

TEST_F(GraphTest, BatchCreateIsOneStatementWhenItCanBeAndAllOrNothing) {
  std::vector<CreateSpec> specs;
  for (int64_t v = 1; v <= 3; ++v)
    specs.push_back(CreateSpec{"kids", IdSpec{"id", FieldType::kInt64, {}}, {{"v", FieldType::kInt64, v}}, {}});
  ASSERT_FALSE(BatchCreate(kBg, *logged_, specs));
  // Three rows of the same table and columns, without a one-to-many edge, share one INSERT.
  EXPECT_EQ(Statements(), 1u);
  // The log holds this line alone, so no transaction was opened. It is a Query, not an Exec,
  // because the new ids come back as rows.
  EXPECT_THAT(
      log_,
      ElementsAre("Query: query=INSERT INTO \"kids\" (\"v\") VALUES (?), (?), (?) RETURNING \"id\" args=[1 2 3]"));
  // Each id lands in the spec whose row it belongs to: the first spec gets 1, the third 3.
  EXPECT_EQ(std::get<int64_t>(specs[0].id.value), 1);
  EXPECT_EQ(std::get<int64_t>(specs[2].id.value), 3);

  std::vector<CreateSpec> none;
  // Cleared so that the line of the batch above does not hide a statement run for the empty list.
  log_.clear();
  ASSERT_FALSE(BatchCreate(kBg, *logged_, none));
  EXPECT_THAT(log_, IsEmpty());

  // The second row breaks a constraint: neither row is written, in either form.
  AddParent(kP1, "taken");
  auto parent = [](const Uuid& id, const std::string& name) {
    return CreateSpec{"parents", IdSpec{"id", FieldType::kUuid, id}, {{"name", FieldType::kString, name}}, {}};
  };
  std::vector<CreateSpec> shared = {parent(kP2, "fresh"), parent(Uuid::New(), "taken")};
  // Both specs have the same columns and go into one INSERT; when its second row fails, SQLite
  // undoes the first row of that statement too.
  EXPECT_TRUE(IsConstraintError(BatchCreate(kBg, db_.Driver(), shared)));
  std::vector<CreateSpec> mixed = {parent(kP2, "fresh"), parent(Uuid::New(), "taken")};
  // The extra field makes the column sets differ, which forces one INSERT per spec inside a
  // transaction. Here "fresh" is really inserted before "taken" fails, and only the rollback
  // removes it.
  mixed[0].fields.push_back({"total", FieldType::kUint64, uint64_t{1}});
  EXPECT_TRUE(IsConstraintError(BatchCreate(kBg, db_.Driver(), mixed)));
  // kP2 could be used in both attempts because the first left no row behind.
  EXPECT_THAT(db_.Rows("SELECT name FROM parents"), ElementsAre("taken"));
}

TEST_F(GraphTest, BatchCreateSplitsAtTheVariableLimitInOneTransaction) {
  // Five rows more than one statement can hold, at one variable per row, since `v` is the only
  // column written.
  std::vector<CreateSpec> specs(kMaxVariables + 5, CreateSpec{"kids", IdSpec{"id", FieldType::kInt64, {}}, {}, {}});
  for (size_t i = 0; i < specs.size(); ++i)
    specs[i].fields.push_back({"v", FieldType::kInt64, static_cast<int64_t>(i)});
  ASSERT_FALSE(BatchCreate(kBg, *logged_, specs));
  // The first statement is filled to the limit and the second takes the remaining five rows.
  EXPECT_EQ(Statements(), 2u);
  EXPECT_TRUE(log_.front().starts_with("Tx(") && log_.front().ends_with("started")) << log_.front();
  EXPECT_TRUE(log_.back().ends_with("committed")) << log_.back();
  // Ids keep growing across the two statements, so the last spec's id equals the number of rows.
  EXPECT_EQ(std::get<int64_t>(specs.back().id.value), static_cast<int64_t>(specs.size()));
  // Row 32767 is the first of the second statement. As `v` counts from 0 and ids from 1, it must
  // hold 32766; another value would mean that rows were lost or shifted at the split.
  EXPECT_THAT(db_.Rows("SELECT count(*), max(v), (SELECT v FROM kids WHERE id = 32767) FROM kids"),
              ElementsAre("32771|32770|32766"));
}

// How a column with several entries is written, on a row holding `start`.
TEST_F(GraphTest, UpdateNodesWritesOneAssignmentPerColumn) {
  struct Case {
    std::string name;
    Arg start;
    FieldMut fields;
    std::string want;
  };
  const FieldSpec set10{"total", FieldType::kUint64, uint64_t{10}};
  // The increment is signed although the column's kind is unsigned, which is how a decrease can be
  // written.
  const FieldSpec add3{"total", FieldType::kUint64, int64_t{3}};
  const FieldSpec clear{"total", FieldType::kUint64, {}};
  // With a set of 10 and an add of 3 the result is 13 whatever the row held; a clear beside an add
  // drops the old 1 and leaves 3, while an add alone gives 1 + 3 = 4. In the last case 10 + (-11)
  // is stored as the signed 64-bit value -1 instead of turning into a floating-point number.
  const std::vector<Case> cases = {
      {"set alone", int64_t{1}, {{set10}, {}, {}}, "10"},
      {"set and clear", int64_t{1}, {{set10}, {}, {clear}}, "10"},
      {"set and add", int64_t{1}, {{set10}, {add3}, {}}, "13"},
      {"set, add and clear", int64_t{1}, {{set10}, {add3}, {clear}}, "13"},
      {"clear and add", int64_t{1}, {{}, {add3}, {clear}}, "3"},
      {"add on a value", int64_t{1}, {{}, {add3}, {}}, "4"},
      {"add on NULL", std::monostate{}, {{}, {add3}, {}}, "3"},
      {"clear alone", int64_t{1}, {{}, {}, {clear}}, "NULL"},
      {"set wraps like uint64", int64_t{-1}, {{set10}, {{"total", FieldType::kUint64, int64_t{-11}}}, {}}, "-1"},
  };
  for (const Case& c : cases) {
    // Each case starts from a single new row; without this the fixed id and name would collide
    // with those of the case before.
    db_.Exec("DELETE FROM parents");
    AddParent(kP1, "a", c.start);
    UpdateSpec spec{Parents(), {}, c.fields, {}, {}, {}, {}};
    auto n = UpdateNodes(kBg, db_.Driver(), spec);
    ASSERT_TRUE(n) << c.name << ": " << n.error().Message();
    EXPECT_EQ(*n, 1) << c.name;
    EXPECT_THAT(db_.Rows("SELECT total FROM parents"), ElementsAre(c.want)) << c.name;
  }
}

TEST_F(GraphTest, UpdateNodesFiltersRunsModifiersLastAndSkipsEmptyUpdates) {
  AddParent(kP1, "a", int64_t{1});
  AddParent(kP2, "b", int64_t{2});
  // No field, edge or modifier is given, so there is nothing to assign even though two rows would
  // match.
  UpdateSpec empty{Parents(), {}, {}, {}, {}, {}, {}};
  auto none = UpdateNodes(kBg, *logged_, empty);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
  // The result 0 above could also come from an UPDATE that matched nothing; the empty log shows
  // that none was sent.
  EXPECT_THAT(log_, IsEmpty());

  // The predicate selects b alone. `total` is first set to 7, then the modifier replaces that with
  // LENGTH('four'), so 4 must be stored; if modifiers ran first, 7 would win.
  UpdateSpec spec{Parents(),
                  [](Selector& s) { s.Where(EQ(s.C("name"), std::string("b"))); },
                  FieldMut{{{"n", FieldType::kInt64, int64_t{5}}, {"total", FieldType::kUint64, int64_t{7}}}, {}, {}},
                  {},
                  {[](UpdateBuilder& u) { u.SetExpr("total", "LENGTH(?)", {std::string("four")}); }},
                  {},
                  {}};
  auto n = UpdateNodes(kBg, db_.Driver(), spec);
  ASSERT_TRUE(n) << n.error().Message();
  EXPECT_EQ(*n, 1);
  // Row a keeps n = 0 and total = 1, since the predicate left it out.
  EXPECT_THAT(db_.Rows("SELECT name, n, total FROM parents ORDER BY name"), ElementsAre("a|0|1", "b|5|4"));

  UpdateSpec all{Parents(), {}, FieldMut{{{"n", FieldType::kInt64, int64_t{9}}}, {}, {}}, {}, {}, {}, {}};
  // Without a predicate both parents are updated. The fallback -1 makes a failed call differ from
  // any real count.
  EXPECT_EQ(UpdateNodes(kBg, db_.Driver(), all).value_or(-1), 2);
}

TEST_F(GraphTest, UpdateNodesEdges) {
  AddParent(kP1, "a");
  AddParent(kP2, "b");
  // Kids 1 and 2 start with a, kid 3 has no parent and kid 4 belongs to b.
  db_.Exec("INSERT INTO kids (v, parent_kids) VALUES (1, ?), (2, ?), (3, NULL), (4, ?)", {kP1, kP1, kP2});
  auto by_name = [](std::string name) { return [name](Selector& s) { s.Where(EQ(s.C("name"), name)); }; };
  // Remove kid 1 from a (a's kid 4 stays with b), add kid 3: clears first, then adds.
  UpdateSpec move{Parents(), by_name("a"), {}, EdgeMut{{KidsEdge({int64_t{3}})}, {KidsEdge({int64_t{1}, int64_t{4}})}},
                  {},        {},           {}};
  auto n = UpdateNodes(kBg, db_.Driver(), move);
  ASSERT_TRUE(n) << n.error().Message();
  // The count is of the parents selected, not of the kids linked or unlinked.
  EXPECT_EQ(*n, 1);
  // A kid without a parent shows as "-". Kid 4 was listed in the clear as well but points at b, so
  // it is left alone.
  EXPECT_THAT(db_.Rows("SELECT id, coalesce(parent_kids, '-') FROM kids ORDER BY id"),
              ElementsAre("1|-", "2|" + kP1.String(), "3|" + kP1.String(), "4|" + kP2.String()));

  // Adding a target that has a parent already: a constraint error, nothing changed.
  UpdateSpec steal{Parents(),
                   by_name("b"),
                   {FieldMut{{{"n", FieldType::kInt64, int64_t{1}}}, {}, {}}},
                   EdgeMut{{KidsEdge({int64_t{2}})}, {}},
                   {},
                   {},
                   {}};
  // Kid 2 still points at a, so the link counts 0 of 1.
  EXPECT_TRUE(IsConstraintError(UpdateNodes(kBg, db_.Driver(), steal).error()));
  // The field update to n = 1 ran before the link failed; reading 0 shows that it was rolled back
  // with it.
  EXPECT_THAT(db_.Rows("SELECT n FROM parents WHERE name = 'b'"), ElementsAre("0"));
  // Adding to several rows at once is refused.
  UpdateSpec both{Parents(), {}, {}, EdgeMut{{KidsEdge({int64_t{1}})}, {}}, {}, {}, {}};
  // A kid has a single foreign key and can't point at both parents that this spec selects.
  EXPECT_FALSE(UpdateNodes(kBg, db_.Driver(), both));
  // A clear without targets detaches every kid of the updated rows.
  UpdateSpec clear{Parents(), by_name("a"), {}, EdgeMut{{}, {KidsEdge()}}, {}, {}, {}};
  ASSERT_TRUE(UpdateNodes(kBg, db_.Driver(), clear));
  // Kids 2 and 3 are detached now, kid 1 was already free, and kid 4 stays with b.
  EXPECT_THAT(db_.Rows("SELECT id FROM kids WHERE parent_kids IS NULL ORDER BY id"), ElementsAre("1", "2", "3"));

  // Many-to-one: the row's own column; an add wins over a clear.
  UpdateSpec reparent{Kids(), [](Selector& s) { s.Where(LTE(s.C("id"), int64_t{2})); },
                      {},     EdgeMut{{ParentEdge({kP2})}, {ParentEdge()}},
                      {},     {},
                      {}};
  // Two rows at once are fine in this direction, because each kid writes its own foreign key.
  EXPECT_EQ(UpdateNodes(kBg, db_.Driver(), reparent).value_or(-1), 2);
  // Clearing a many-to-one edge needs no target: the row's own column is set to NULL, whichever
  // parent it held.
  UpdateSpec orphan{
      Kids(), [](Selector& s) { s.Where(EQ(s.C("id"), int64_t{4})); }, {}, EdgeMut{{}, {ParentEdge()}}, {}, {}, {}};
  EXPECT_EQ(UpdateNodes(kBg, db_.Driver(), orphan).value_or(-1), 1);
  // The new UUID matches no parent, so the foreign-key constraint fails for the UPDATE of all
  // kids.
  UpdateSpec missing{Kids(), {}, {}, EdgeMut{{ParentEdge({Uuid::New()})}, {}}, {}, {}, {}};
  EXPECT_TRUE(IsConstraintError(UpdateNodes(kBg, db_.Driver(), missing).error()));
  // Kids 1 and 2 keep kP2 from the earlier step, which shows that the failed UPDATE changed no
  // row.
  EXPECT_THAT(db_.Rows("SELECT id, coalesce(parent_kids, '-') FROM kids ORDER BY id"),
              ElementsAre("1|" + kP2.String(), "2|" + kP2.String(), "3|-", "4|-"));
}

TEST_F(GraphTest, UpdateNodeReadsTheRowBackOrReportsNotFound) {
  AddParent(kP1, "a", int64_t{1});
  std::vector<std::string> rows;
  // Runs one UpdateNode for the given id; rows read back by all calls gather in the shared `rows`.
  auto one = [&](const Uuid& id, Predicate pred, FieldMut fields) {
    UpdateSpec spec{Parents(), std::move(pred), std::move(fields), {}, {}, {}, {}};
    spec.node.id.value = id;
    Collect(spec.scan_values, spec.assign, rows);
    return UpdateNode(kBg, db_.Driver(), spec);
  };
  const FieldMut set_n{{{"n", FieldType::kInt64, int64_t{4}}}, {}, {}};
  const Predicate not_a = [](Selector& s) { s.Where(NEQ(s.C("name"), std::string("a"))); };

  // Only kP1 was added, so kP2 has no row to update.
  EXPECT_TRUE(IsNotFound(one(kP2, {}, set_n)));
  EXPECT_TRUE(IsNotFound(one(kP2, {}, {})));        // nothing to write: still read back
  EXPECT_TRUE(IsNotFound(one(kP1, not_a, set_n)));  // the predicate excludes the row
  // With no field to write, the predicate still has to be checked, or the row would be read back
  // as if it had matched.
  EXPECT_TRUE(IsNotFound(one(kP1, not_a, {})));
  // None of the four failed calls may hand a row to the assign step.
  EXPECT_THAT(rows, IsEmpty());
  EXPECT_THAT(db_.Rows("SELECT n FROM parents"), ElementsAre("0"));

  // The same change as before, now with a matching id and no predicate.
  ASSERT_FALSE(one(kP1, {}, set_n));
  // The row read back shows the new n = 4, so the read follows the write, and it lists the columns
  // in the order of the node spec.
  EXPECT_THAT(rows, ElementsAre("id=" + kP1.String() + " name=a n=4 total=1"));

  // An assign step that fails rolls the update back.
  UpdateSpec failing{Parents(), {}, FieldMut{{{"n", FieldType::kInt64, int64_t{8}}}, {}, {}}, {}, {}, {}, {}};
  failing.node.id.value = kP1;
  failing.scan_values = [](const std::vector<std::string>& cols) -> Result<std::vector<ScanHolder>> {
    return std::vector<ScanHolder>(cols.size(), AnyHolder{});
  };
  // Fails only once the row is read back, when n = 8 has already been written inside the
  // transaction.
  failing.assign = [](const std::vector<std::string>&, std::vector<ScanHolder>&) {
    return Error::New("unexpected type");
  };
  // The step's own error reaches the caller with its text unchanged.
  EXPECT_EQ(UpdateNode(kBg, db_.Driver(), failing).Message(), "unexpected type");
  // 4 is the value from the successful update above; 8 is gone with the rollback.
  EXPECT_THAT(db_.Rows("SELECT n FROM parents"), ElementsAre("4"));
}

TEST_F(GraphTest, DeleteNodes) {
  AddParent(kP1, "a");
  AddParent(kP2, "b");
  db_.Exec("INSERT INTO kids (v, parent_kids) VALUES (1, ?), (2, ?)", {kP1, kP2});
  DeleteSpec one{Parents(), [](Selector& s) { s.Where(EQ(s.C("name"), std::string("a"))); }};
  // The kid removed by the cascade is not counted: one parent gives 1.
  EXPECT_EQ(DeleteNodes(kBg, db_.Driver(), one).value_or(-1), 1);
  EXPECT_THAT(db_.Rows("SELECT v FROM kids"), ElementsAre("2"));  // cascaded
  // No predicate, so all that is left in the table goes: the one kid of b.
  DeleteSpec all{Kids(), {}};
  EXPECT_EQ(DeleteNodes(kBg, db_.Driver(), all).value_or(-1), 1);
}

TEST_F(GraphTest, QueryNodesAppliesModifiersBeforePredicatesAndOrder) {
  AddParent(kP1, "a");
  AddParent(kP2, "b");
  // Kids 3 and 4 share v = 30, and kid 4 has no parent; the DISTINCT and NULL checks below depend
  // on this.
  db_.Exec("INSERT INTO kids (v, parent_kids) VALUES (10, ?), (20, ?), (30, ?), (30, NULL)", {kP1, kP1, kP2});

  QuerySpec plain{Kids(),
                  {},
                  false,
                  {},
                  {},
                  [](Selector& s) { s.Where(GT(s.C("v"), int64_t{10})); },
                  [](Selector& s) { s.OrderBy(Desc(s.C("id"))); },
                  {},
                  {},
                  {}};
  // Kid 1 fails v > 10, and the rest come with the highest id first.
  EXPECT_THAT(Query(plain), ElementsAre("id=4 v=30 parent_kids=NULL", "id=3 v=30 parent_kids=" + kP2.String(),
                                        "id=2 v=20 parent_kids=" + kP1.String()));
  // An offset of 1 without a limit skips kid 4 and must return all rows after it.
  QuerySpec paged = plain;
  paged.offset = 1;
  EXPECT_THAT(Query(paged),
              ElementsAre("id=3 v=30 parent_kids=" + kP2.String(), "id=2 v=20 parent_kids=" + kP1.String()));
  // The offset is still set, so the limit counts from the second row and leaves kid 3 alone.
  paged.limit = 1;
  EXPECT_THAT(Query(paged), ElementsAre("id=3 v=30 parent_kids=" + kP2.String()));

  QuerySpec distinct{NodeSpec{"kids", {"v"}, IdSpec{"id", FieldType::kInt64, {}}},
                     {},
                     true,
                     {},
                     {},
                     {},
                     [](Selector& s) { s.OrderBy(Asc(s.C("v"))); },
                     {},
                     {},
                     {}};
  // Four kids hold three different values, 30 being stored twice.
  EXPECT_THAT(Query(distinct), ElementsAre("v=10", "v=20", "v=30"));

  // A modifier replaces the selection; the predicate and order still apply
  // to it. A column the holders do not know comes in the driver's own type.
  QuerySpec modified{Kids(),
                     {},
                     false,
                     {},
                     {},
                     [](Selector& s) { s.Where(EQ(s.C("parent_kids"), kP1)); },
                     [](Selector& s) { s.OrderBy(Asc(s.C("id"))); },
                     {[](Selector& s) { s.Select({s.C("id")}).AppendSelectExprAs("v * 2", "double"); }},
                     {},
                     {}};
  // The predicate keeps the kids of kP1, with v = 10 and 20, and the modifier's column doubles
  // them.
  EXPECT_THAT(Query(modified), ElementsAre("id=1 double=20", "id=2 double=40"));

  // The predicate records an error on the selection instead of adding a condition; the query must
  // return it and read no row.
  QuerySpec broken{Kids(), {}, false, {}, {}, [](Selector& s) { s.AddError(Error::New("invalid field")); },
                   {},     {}, {},    {}};
  EXPECT_THAT(Query(broken), ElementsAre("error: invalid field"));
}

TEST_F(GraphTest, CountNodes) {
  AddParent(kP1, "a");
  // Two equal pairs, then 20 with a parent and 20 without one, so each way of counting below gives
  // its own number.
  db_.Exec("INSERT INTO kids (v, parent_kids) VALUES (10, ?), (10, ?), (20, ?), (20, NULL)", {kP1, kP1, kP1});
  auto count = [&](QuerySpec spec) { return CountNodes(kBg, db_.Driver(), spec).value_or(-1); };
  // Without columns, a unique count falls back to the id column.
  const NodeSpec none{"kids", {}, IdSpec{"id", FieldType::kInt64, {}}};
  EXPECT_EQ(count(QuerySpec{.node = none}), 4);
  // The values of `v` are 10, 10, 20 and 20: two distinct ones.
  EXPECT_EQ(count(QuerySpec{.node = NodeSpec{"kids", {"v"}, none.id}, .unique = true}), 2);
  // The distinct pairs are (10, a), (20, a) and (20, NULL). The last one counts as a row although
  // one of its columns is NULL.
  EXPECT_EQ(count(QuerySpec{.node = NodeSpec{"kids", {"v", "parent_kids"}, none.id}, .unique = true}), 3);
  // COUNT(*) itself gives a single row, so a limit put on it would change nothing and yield 4; the
  // limit has to apply to the rows being counted.
  EXPECT_EQ(count(QuerySpec{.node = none, .limit = 2}), 2);
  // Skipping three of four rows leaves one.
  EXPECT_EQ(count(QuerySpec{.node = none, .offset = 3}), 1);
  // The order is set only to show that it does not disturb the count; the predicate drops the kid
  // without a parent.
  QuerySpec filtered{.node = none,
                     .predicate = [](Selector& s) { s.Where(NotNull(s.C("parent_kids"))); },
                     .order = [](Selector& s) { s.OrderBy(Asc(s.C("v"))); }};
  EXPECT_EQ(count(filtered), 3);
  // From a traversal's selection, unique by id.
  Step step{StepFrom{"parents", "id", kP1}, StepTo{"kids", "id"}, StepEdge{Rel::kO2M, false, "kids", {"parent_kids"}}};
  // The count starts from the selection of kP1's kids, which are three with three ids, and leaves
  // out the fourth kid.
  EXPECT_EQ(count(QuerySpec{.node = none, .from = Neighbors(kDialectSqlite, step), .unique = true}), 3);
}

TEST_F(GraphTest, StepsInBothDirections) {
  AddParent(kP1, "a");
  AddParent(kP2, "b");
  // Kids 1 and 2 belong to a, kid 3 to b and kid 4 to nobody.
  db_.Exec("INSERT INTO kids (v, parent_kids) VALUES (10, ?), (20, ?), (30, ?), (40, NULL)", {kP1, kP1, kP2});
  // Narrows the given selection itself, so a selector passed in here can't be used afterwards as
  // if it still held every column.
  auto ids = [&](const std::shared_ptr<Selector>& s) {
    s->Select({s->C("id")}).OrderBy(Asc(s->C("id")));
    auto q = s->Query();
    return q ? db_.Rows(q->first, q->second) : std::vector<std::string>{"error: " + q.error().Message()};
  };
  auto names = [&](const std::shared_ptr<Selector>& s) {
    s->Select({s->C("name")}).OrderBy(Asc(s->C("name")));
    auto q = s->Query();
    return q ? db_.Rows(q->first, q->second) : std::vector<std::string>{"error: " + q.error().Message()};
  };
  // Both edges name the same foreign key; only the direction differs, and with it the table whose
  // rows come out.
  const StepEdge kids_edge{Rel::kO2M, false, "kids", {"parent_kids"}};
  const StepEdge parent_edge{Rel::kM2O, true, "kids", {"parent_kids"}};
  auto to_kids = NewStep(StepFrom{"parents", "id", kP1}, StepTo{"kids", "id"}, kids_edge);
  auto to_parent = NewStep(StepFrom{"kids", "id", int64_t{3}}, StepTo{"parents", "id"}, parent_edge);
  EXPECT_THAT(ids(Neighbors(kDialectSqlite, *to_kids)), ElementsAre("1", "2"));
  // Kid 3 points at b; the step reads that key from the kids table and then selects the parent
  // with this id.
  EXPECT_THAT(names(Neighbors(kDialectSqlite, *to_parent)), ElementsAre("b"));

  auto some_parents = Select();
  some_parents->From("parents").Where(EQ(some_parents->C("name"), std::string("b")));
  auto some_kids = Select();
  some_kids->From("kids").Where(LTE(some_kids->C("v"), int64_t{20}));
  EXPECT_THAT(ids(SetNeighbors(kDialectSqlite, *to_kids, some_parents)), ElementsAre("3"));
  // Kids 1 and 2 both lead to a, yet a appears once: the parents are chosen with IN, not joined to
  // the kids.
  EXPECT_THAT(names(SetNeighbors(kDialectSqlite, *to_parent, some_kids)), ElementsAre("a"));
  // The text still selects every column, so SetNeighbors narrowed a copy to the foreign key and
  // not the selection it was given.
  EXPECT_EQ(some_kids->Query()->first, "SELECT * FROM \"kids\" WHERE \"kids\".\"v\" <= ?");  // left as it was

  auto parents = Select();
  parents->From("parents");
  HasNeighborsWith(*parents, *to_kids, [](Selector& s) { s.Where(GTE(s.C("v"), int64_t{30})); });
  // Kids 3 and 4 reach v >= 30, but kid 4 has no parent, so b alone is left.
  EXPECT_THAT(names(parents), ElementsAre("b"));
  auto kids = Select();
  kids->From("kids");
  HasNeighborsWith(*kids, *to_parent, [](Selector& s) { s.Where(EQ(s.C("name"), std::string("a"))); });
  // The condition applies to the parent's name: kids 1 and 2 have a, kid 3 has b, and kid 4 has no
  // parent that could match.
  EXPECT_THAT(ids(kids), ElementsAre("1", "2"));
}

}  // namespace
}  // namespace vantrel::sqlrt

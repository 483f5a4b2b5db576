#include "pkg/entity/select.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/entity/basetime/where.h"
#include "pkg/entity/chunk/where.h"
#include "pkg/entity/column_check.h"
#include "pkg/entity/measurement/where.h"
#include "pkg/entity/query_fixture.h"
#include "pkg/entity/sequence/where.h"
#include "pkg/model/schema/chunk_scan.h"

namespace vantrel::entity::select_test {

// One row of a count per owner.
struct PerOwner {
  // The foreign key read as text, which lets the test compare it with the String() form of a Uuid.
  std::string owner;
  int64_t count = 0;
};

}  // namespace vantrel::entity::select_test

template <>
struct vantrel::sqlrt::ScanFields<vantrel::entity::select_test::PerOwner> {
  using T = vantrel::entity::select_test::PerOwner;
  static constexpr auto kFields =
      std::make_tuple(sqlrt::Field("measurement_basetimes", &T::owner), sqlrt::Field("count", &T::count));
};

namespace vantrel::entity::select_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::QueryStore;

const Context kCtx = Context::Background();

// Makes an aggregate that gives fixed text and ignores the selector. The lambda holds its own copy
// of the text, since it is called only later, when the statement is built.
AggregateFunc Expr(std::string text) {
  return [text](sqlrt::Selector&) { return text; };
}

// GoogleTest builds a new fixture for each test, so every test starts from the same rows and ids.
class SelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m1 = store.AddMeasurement("one");
    m2 = store.AddMeasurement("two");
    // The times go in unsorted, so a test of ordering cannot pass on insertion order alone. The
    // second one, 10, gets id 2, which TypedScanner looks up.
    for (int64_t t : {30, 10, 20}) store.AddBaseTime(m1, t);
    store.AddBaseTime(m2, 50);
    s1 = store.AddSequence(m1);
    s2 = store.AddSequence(m2);
    for (std::string_view blob : {"a", "bbb", "cc", "dddd", "eeeee"}) store.AddChunk(s1, blob);
    // A chunk of the other sequence, which the sequence filter in ChunkListing has to leave out.
    store.AddChunk(s2, "other");
    store.TakeQueries();
  }

  // The text of the one statement the call ran.
  template <class F>
  std::string StatementOf(F&& run) {
    // Drops what earlier lines recorded, so the count below covers run() alone.
    store.TakeQueries();
    run();
    auto queries = store.TakeQueries();
    // ADD_FAILURE is used because the fatal ASSERT macros return without a value and do not
    // compile in a function that returns a string.
    if (queries.size() != 1) {
      ADD_FAILURE() << queries.size() << " statements";
      return "";
    }
    return queries[0].text;
  }

  // `client` is bound through `store`, and members are initialized in declaration order, so
  // `store` has to stay first.
  QueryStore store;
  Client& client = *store.client;
  Uuid m1, m2, s1, s2;
};

TEST_F(SelectTest, ResultColumns) {
  // Fields add up; a group-by replaces them.
  auto q = client.Measurement.Query();
  q.Select("name");
  auto sel = q.Select("tag");
  EXPECT_THAT(q.QueryCtx()->fields, ElementsAre("name", "tag"));
  std::vector<std::string> ignored;
  EXPECT_EQ(StatementOf([&] { (void)sel.Scan(kCtx, &ignored); }),
            "SELECT \"measurements\".\"name\", \"measurements\".\"tag\" FROM \"measurements\"");
  q.GroupBy("validation");
  EXPECT_THAT(q.QueryCtx()->fields, ElementsAre("validation"));

  // No field and no aggregate: every column in table order (too many for a
  // plain list).
  Result<std::vector<std::string>> all;
  EXPECT_EQ(StatementOf([&] { all = client.BaseTime.Query().Select().Strings(kCtx); }),
            "SELECT \"base_times\".\"id\", \"base_times\".\"time\", \"base_times\".\"type\", "
            "\"base_times\".\"uploaded\" FROM \"base_times\"");
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().Message(), "sqlrt: a list of plain values takes one result column, the result has 4");

  // Aggregates alone, or after the fields.
  Result<int64_t> count;
  EXPECT_EQ(StatementOf([&] { count = client.BaseTime.Query().Aggregate(Expr("COUNT(*)")).Int(kCtx); }),
            "SELECT COUNT(*) FROM \"base_times\"");
  EXPECT_EQ(count, 4);
  EXPECT_EQ(StatementOf([&] {
              (void)client.BaseTime.Query().Select("time", "type").Aggregate(Expr("MAX(1)")).Scan(kCtx, &ignored);
            }),
            "SELECT \"base_times\".\"time\", \"base_times\".\"type\", MAX(1) FROM \"base_times\"");
  // An aggregate replaces a modifier's selection when no field is selected.
  auto replaced = client.BaseTime.Query().Modify([](sqlrt::Selector& s) { s.Select({s.C("time")}); });
  replaced.Aggregate(Expr("MIN(\"base_times\".\"time\")"));
  EXPECT_EQ(replaced.IntX(kCtx), 10);

  // A modifier runs before the filters and the ordering, which still apply.
  std::vector<int64_t> times;
  ASSERT_FALSE(client.BaseTime.Query()
                   .Where(predicate::FieldEQ("measurement_basetimes", m1))
                   .Order(CheckedAsc({"time"}))
                   .Modify([](sqlrt::Selector& s) { s.Select({s.C("time")}); })
                   .Scan(kCtx, &times));
  EXPECT_THAT(times, ElementsAre(10, 20, 30));
}

TEST_F(SelectTest, GroupBy) {
  std::vector<PerOwner> rows;
  std::string text = StatementOf([&] {
    ASSERT_FALSE(client.BaseTime.Query()
                     .Order(CheckedAsc({"measurement_basetimes"}))
                     .GroupBy("measurement_basetimes")
                     .Aggregate(Expr("COUNT(*) AS \"count\""))
                     .Scan(kCtx, &rows));
  });
  EXPECT_EQ(text,
            "SELECT \"base_times\".\"measurement_basetimes\", COUNT(*) AS \"count\" FROM \"base_times\" "
            "GROUP BY \"base_times\".\"measurement_basetimes\" ORDER BY \"base_times\".\"measurement_basetimes\" ASC");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].owner, m1.String());
  EXPECT_EQ(rows[0].count, 3);
  EXPECT_EQ(rows[1].count, 1);
  // The aggregate does not count as a field: Ints runs, and the row
  // scanner refuses the two columns.
  auto ints = client.BaseTime.Query().GroupBy("type").Aggregate(Expr("COUNT(*)")).Ints(kCtx);
  ASSERT_FALSE(ints);
  EXPECT_THAT(ints.error().Message(), HasSubstr("the result has 2"));
  // A group-by returns a recorded error before any statement.
  store.TakeQueries();
  auto broken = client.BaseTime.Query().GroupBy("type").Aggregate([](sqlrt::Selector& s) {
    s.AddError(Error::New("broken aggregate"));
    return std::string("COUNT(*)");
  });
  EXPECT_EQ(broken.Strings(kCtx).error().Message(), "broken aggregate");
  EXPECT_TRUE(store.TakeQueries().empty());
}

TEST_F(SelectTest, UnknownFieldsRunNothing) {
  std::vector<int64_t> ignored;
  // Three ways to be refused: an unknown name alone, an unknown name after a valid one, and a
  // column that belongs to base_times but not to measurements.
  std::vector<Error> errors = {client.BaseTime.Query().Select("nope").Strings(kCtx).error(),
                               client.BaseTime.Query().GroupBy("time", "nope").Scan(kCtx, &ignored),
                               client.Measurement.Query().Select("measurement_basetimes").Strings(kCtx).error()};
  for (const Error& err : errors) {
    // Ending the test on a failed cast also keeps the dereference after the loop from reading a
    // null pointer.
    ASSERT_NE(As<ValidationError>(err), nullptr);
    EXPECT_THAT(err.Message(), ::testing::MatchesRegex("entity: invalid field \"[a-z_]+\" for query"));
  }
  EXPECT_EQ(As<ValidationError>(errors[1])->Name, "nope");
  EXPECT_TRUE(store.TakeQueries().empty());
}

// The store's chunk listing: pages of ids and blob lengths by id, never the
// blob itself.
TEST_F(SelectTest, ChunkListing) {
  std::vector<vantrel::schema::ChunkAbstract> listed;
  uint64_t last = 0;
  std::vector<std::string> texts;
  for (;;) {
    std::vector<vantrel::schema::ChunkAbstract> page;
    Error err = client.Chunk.Query()
                    .Where(chunk::HasSequenceWith({sequence::ID(s1)}), chunk::IDGT(last))
                    .Order(CheckedAsc({"id"}))
                    .Limit(2)
                    .Modify([](sqlrt::Selector& s) {
                      s.Select({s.C("id")});
                      s.AppendSelectExprAs("LENGTH(" + s.C("chunk") + ")", "size");
                    })
                    .Scan(kCtx, &page);
    ASSERT_FALSE(err) << err.Message();
    for (const auto& q : store.TakeQueries()) texts.push_back(q.text);
    if (page.empty()) break;
    last = page.back().ID;
    listed.insert(listed.end(), page.begin(), page.end());
  }
  ASSERT_EQ(listed.size(), 5u);
  std::vector<int64_t> sizes;
  std::vector<uint64_t> ids;
  for (const auto& c : listed) {
    ids.push_back(c.ID);
    sizes.push_back(c.Size);
  }
  EXPECT_THAT(ids, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_THAT(sizes, ElementsAre(1, 3, 2, 4, 5));
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_THAT(texts[0],
              ::testing::StartsWith(
                  "SELECT \"chunks\".\"id\", LENGTH(\"chunks\".\"chunk\") AS \"size\" FROM \"chunks\" WHERE "));
  EXPECT_THAT(texts[0], ::testing::EndsWith("ORDER BY \"chunks\".\"id\" ASC LIMIT ?"));
}

TEST_F(SelectTest, EdgeRequestsPlayNoPart) {
  EXPECT_EQ(StatementOf(
                [&] { EXPECT_EQ(client.Measurement.Query().WithBasetimes().Select("id").StringsX(kCtx).size(), 2u); }),
            "SELECT \"measurements\".\"id\" FROM \"measurements\"");
  EXPECT_EQ(StatementOf([&] { (void)client.BaseTime.Query().WithMeasurement().Select("time").IntsX(kCtx); }),
            "SELECT \"base_times\".\"time\" FROM \"base_times\"");
}

TEST_F(SelectTest, ScanErrors) {
  // A result column that no field of the record takes.
  std::vector<PerOwner> rows;
  // PerOwner binds only "measurement_basetimes" and "count", so "time" has nowhere to go.
  Error err = client.BaseTime.Query().Select("time").Scan(kCtx, &rows);
  EXPECT_EQ(err.Message(), "sqlrt: no field of the record takes the result column \"time\"");
  // A text column read as integers.
  auto ints = client.BaseTime.Query().Select("type").Ints(kCtx);
  ASSERT_FALSE(ints);
  EXPECT_EQ(ints.error().Message(),
            "sql: Scan error on column index 0, name \"type\": cannot read the text \"GPS\" as an integer");
  // A null list.
  EXPECT_EQ(client.BaseTime.Query().Select("time").Scan(kCtx, static_cast<std::vector<int64_t>*>(nullptr)).Message(),
            "entity: scan into a null list");
}

TEST_F(SelectTest, TypedScanner) {
  // More than one field: nothing runs.
  auto two = [&] { return client.BaseTime.Query().Select("time", "type"); };
  const std::vector<Error> refused = {two().Strings(kCtx).error(), two().Ints(kCtx).error(),
                                      two().Float64s(kCtx).error(), two().Bools(kCtx).error(), two().Int(kCtx).error()};
  const std::vector<std::string> names = {"Strings", "Ints", "Float64s", "Bools", "Ints"};
  for (size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(refused[i].Message(), "entity: " + names[i] + " is not achievable when selecting more than 1 field");
  }
  EXPECT_TRUE(store.TakeQueries().empty());

  // Lists and single values.
  auto times = [&] { return client.BaseTime.Query().Order(CheckedAsc({"time"})).Select("time"); };
  EXPECT_THAT(times().IntsX(kCtx), ElementsAre(10, 20, 30, 50));
  EXPECT_THAT(times().Float64sX(kCtx), ElementsAre(10.0, 20.0, 30.0, 50.0));
  EXPECT_THAT(client.BaseTime.Query().Select("uploaded").BoolsX(kCtx), ElementsAre(false, false, false, false));
  EXPECT_EQ(client.Measurement.Query().Where(measurement::ID(m2)).Select("name").StringX(kCtx), "two");
  EXPECT_EQ(times().Where(basetime::ID(2)).Select().Float64X(kCtx), 10.0);
  EXPECT_EQ(client.BaseTime.Query().Where(basetime::ID(2)).Select("uploaded").BoolX(kCtx), false);

  auto none = client.Measurement.Query().Where(measurement::ID(QueryStore::TestUuid(99))).Select("name").Int(kCtx);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "entity: measurement not found");
  EXPECT_NE(As<NotFoundError>(none.error()), nullptr);
  auto several =
      client.BaseTime.Query().Where(predicate::FieldEQ("measurement_basetimes", m1)).Select("time").Int(kCtx);
  ASSERT_FALSE(several);
  EXPECT_EQ(several.error().Message(), "entity: Ints returned 3 results when one was expected");
  EXPECT_EQ(As<NotSingularError>(several.error()), nullptr);

  // A failing scan passes its error on, and the X forms stop with it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto failing = [&] { return client.BaseTime.Query().Select("type"); };
  EXPECT_THAT(failing().Float64s(kCtx).error().Message(), HasSubstr("as a float"));
  EXPECT_THAT(failing().Float64(kCtx).error().Message(), HasSubstr("as a float"));
  EXPECT_EXIT(failing().Float64X(kCtx), ::testing::ExitedWithCode(2), "as a float");
  std::vector<double> out;
  EXPECT_EXIT(failing().ScanX(kCtx, &out), ::testing::ExitedWithCode(2), "as a float");
}

TEST_F(SelectTest, SelectBuildersForwardToTheirQuery) {
  auto q = client.Measurement.Query();
  MeasurementSelect sel = q.Select("name");
  static_assert(std::is_same_v<decltype(sel.Limit(1)), MeasurementQuery>);
  static_assert(std::is_same_v<decltype(sel.Where(measurement::ID(m1))), MeasurementQuery>);
  static_assert(std::is_same_v<decltype(sel.WithBasetimes()), MeasurementQuery>);
  static_assert(std::is_same_v<decltype(sel.QuerySequences()), SequenceQuery>);
  static_assert(std::is_same_v<decltype(sel.Select("tag")), MeasurementSelect>);
  static_assert(std::is_same_v<decltype(sel.GroupBy("tag")), MeasurementGroupBy>);
  static_assert(std::is_same_v<decltype(sel.Modify()), MeasurementSelect&>);
  static_assert(std::is_same_v<decltype(sel.Aggregate()), MeasurementSelect&>);

  // The operations act on the wrapped query.
  MeasurementQuery same = sel.Order(CheckedAsc({"id"})).Limit(1);
  EXPECT_EQ(same.state(), q.state());
  EXPECT_EQ(q.QueryCtx()->limit, 1);
  EXPECT_THAT(sel.StringsX(kCtx), ElementsAre("one"));
  EXPECT_EQ(sel.CountX(kCtx), 1);
  EXPECT_EQ(sel.FirstX(kCtx)->ID, m1);
  // A further Select shows in both builders; a group-by replaces the list.
  MeasurementSelect wider = sel.Select("tag");
  EXPECT_THAT(q.QueryCtx()->fields, ElementsAre("name", "tag"));
  sel.GroupBy("name");
  EXPECT_THAT(wider.Unique(true).QueryCtx()->fields, ElementsAre("name"));
  EXPECT_EQ(sel.Clone().state()->ctx->fields, q.QueryCtx()->fields);
  EXPECT_NE(sel.Clone().state(), q.state());
}

}  // namespace
}  // namespace vantrel::entity::select_test

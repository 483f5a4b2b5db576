/*
 * Pins down which filter types each builder accepts, then runs the filters against a real SQLite
 * schema and compares the ids they select. The type rules are static assertions, so breaking one
 * stops the build rather than failing a test. The fixture fills a small tree of rows whose ids the
 * expectations rely on, and its helper turns a filter into a statement and returns the matching
 * ids. The last test runs no statement: it inspects the SQL text, the bound arguments and the join
 * step.
 */
#include "pkg/entity/predicate/predicate.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/entity/basetime/where.h"
#include "pkg/entity/chunk/chunk.h"
#include "pkg/entity/chunk/where.h"
#include "pkg/entity/client.h"
#include "pkg/entity/measurement/where.h"
#include "pkg/entity/migrate/schema.h"
#include "pkg/entity/sequence/where.h"
#include "platform/sql/graph.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::predicate {
namespace {

using Texts = std::vector<std::string>;

// Each entity's filters are a type of their own: a chunk filter on a
// measurement query would run against the wrong table (no rows, or no such
// column), so it must not compile. Plain functions over the selection still
// go anywhere.
template <class B, class F>
concept TakesFilter = requires(B b, F f) {
  // Only the signature of Where is checked here, not its body, so a builder must refuse a foreign
  // filter through a constraint on its parameters.
  b.Where(f);
};
using FunctionPointer = void (*)(sqlrt::Selector&);

static_assert(TakesFilter<entity::ChunkQuery, Chunk> && TakesFilter<entity::MeasurementQuery, Measurement>);
static_assert(!TakesFilter<entity::MeasurementQuery, Chunk> && !TakesFilter<entity::ChunkQuery, Sequence>);
static_assert(TakesFilter<entity::MeasurementQuery, Filter> && TakesFilter<entity::MeasurementQuery, FunctionPointer>);
static_assert(!TakesFilter<entity::MeasurementSelect, BaseTime> && TakesFilter<entity::MeasurementSelect, Measurement>);
// The writes that select rows, and the change sets.
static_assert(TakesFilter<entity::ChunkDelete, Chunk> && !TakesFilter<entity::ChunkDelete, Sequence>);
// Each refusal is paired with an acceptance on the same builder, because a refusal alone would
// also hold if Where were inaccessible.
static_assert(!TakesFilter<entity::SequenceDeleteOne, Chunk> && TakesFilter<entity::SequenceDeleteOne, Sequence>);
static_assert(!TakesFilter<entity::BaseTimeUpdate, Measurement> && TakesFilter<entity::BaseTimeUpdate, BaseTime>);
static_assert(!TakesFilter<entity::BaseTimeUpdateOne, Chunk> && TakesFilter<entity::BaseTimeUpdateOne, BaseTime>);
static_assert(!TakesFilter<entity::MeasurementMutation, Sequence> &&
              TakesFilter<entity::MeasurementMutation, Measurement>);
// Nor does one entity's filter become another's.
static_assert(!std::is_convertible_v<Chunk, Sequence> && std::is_convertible_v<Filter, Sequence>);

// The ids differ only in their last byte, so kM1 sorts before kM2 and kS1 before kS2; the expected
// lists depend on that order.
const Context kCtx = Context::Background();
const Uuid kM1 = *Uuid::Parse("00000000-0000-4000-8000-0000000000a1");
const Uuid kM2 = *Uuid::Parse("00000000-0000-4000-8000-0000000000a2");
const Uuid kS1 = *Uuid::Parse("00000000-0000-4000-8000-0000000000b1");
const Uuid kS2 = *Uuid::Parse("00000000-0000-4000-8000-0000000000b2");

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Create returns an error that tests true on failure, so false means the tables exist.
    ASSERT_FALSE(migrate::Schema(store.Shared()).Create(kCtx));
    for (const Uuid& m : {kM1, kM2}) {
      store.Exec(
          "INSERT INTO measurements (id, edge_uuid, base_time_type, base_time_type_uploaded) "
          "VALUES (?, ?, 'GPS', 0)",
          {m, m});
      // No id is given, so the database numbers the rows: 1 belongs to kM1 and 2 to kM2.
      store.Exec("INSERT INTO base_times (time, type, measurement_basetimes) VALUES (0, 'GPS', ?)", {m});
    }
    store.Exec("INSERT INTO sequences (id, upload_method, measurement_sequences) VALUES (?, 'Auto', ?)", {kS1, kM1});
    store.Exec("INSERT INTO sequences (id, upload_method, measurement_sequences) VALUES (?, 'Hold', ?)", {kS2, kM1});
    // kS1 is listed twice on purpose: chunks 1 and 2 belong to it and chunk 3 to kS2.
    for (const Uuid& s : {kS1, kS1, kS2}) {
      store.Exec("INSERT INTO chunks (chunk, sequence_chunks) VALUES (?, ?)", {sqlrt::Bytes("c"), s});
    }
  }

  // The ids of `table` that the filter selects, in id order.
  Texts Ids(std::string table, const Filter& filter) {
    auto s = sqlrt::Select({"id"});
    s->From(std::move(table));
    // The filter qualifies its column with the selection's table, so it runs after From.
    filter(*s);
    // Sorting makes results independent of the order of the list in a filter: IDIn({3, 1, 99})
    // yields 1, 3.
    s->OrderBy(sqlrt::Asc(s->C("id")));
    auto q = s->Query();
    if (!q) {
      // Marks the test failed, so the empty result cannot pass for a filter that matched nothing.
      ADD_FAILURE() << q.error().Message();
      return {};
    }
    return store.Rows(q->first, q->second);
  }

  test::SqliteTestDb store;
};

TEST_F(FilterTest, SelectTheirRows) {
  EXPECT_EQ(Ids("base_times", basetime::ID(2)), Texts{"2"});
  EXPECT_EQ(Ids("measurements", measurement::ID(kM2)), Texts{kM2.String()});
  EXPECT_EQ(Ids("measurements", measurement::IDIn({kM2, kM1})), (Texts{kM1.String(), kM2.String()}));
  // An empty list must select nothing, not drop the condition and select everything.
  EXPECT_EQ(Ids("measurements", measurement::IDIn({})), Texts{});
  EXPECT_EQ(Ids("sequences", sequence::ID(kS2)), Texts{kS2.String()});
  EXPECT_EQ(Ids("sequences", sequence::IDIn({kS1})), Texts{kS1.String()});
  EXPECT_EQ(Ids("chunks", chunk::IDGT(1)), (Texts{"2", "3"}));
  EXPECT_EQ(Ids("chunks", chunk::IDIn({3, 1, 99})), (Texts{"1", "3"}));
  EXPECT_EQ(Ids("chunks", chunk::IDIn({})), Texts{});
  EXPECT_EQ(Ids("chunks", chunk::HasSequenceWith({sequence::ID(kS1)})), (Texts{"1", "2"}));
  // Every filter must hold.
  EXPECT_EQ(Ids("chunks", chunk::HasSequenceWith({sequence::IDIn({kS1, kS2}), sequence::ID(kS2)})), Texts{"3"});
  // Without inner filters only the existence of a sequence is required, which all three chunks
  // meet.
  EXPECT_EQ(Ids("chunks", chunk::HasSequenceWith({})), (Texts{"1", "2", "3"}));
}

TEST_F(FilterTest, ValuesAreBoundAndTheStepGoesToTheOwner) {
  auto s = sqlrt::Select({"id"});
  s->From("chunks");
  chunk::IDGT(7)(*s);
  auto q = s->Query();
  ASSERT_TRUE(q.has_value());
  // The digit occurs in no table or column name used here, so finding it would mean the value was
  // written into the text.
  EXPECT_EQ(q->first.find('7'), std::string::npos) << q->first;
  EXPECT_NE(q->first.find("\"chunks\".\"id\" > ?"), std::string::npos) << q->first;
  EXPECT_EQ(sqlrt::FormatArgs(q->second), "[7]");

  auto step = chunk::newSequenceStep();
  EXPECT_EQ(step->from.table, "chunks");
  EXPECT_EQ(step->from.column, "id");
  EXPECT_EQ(step->to.table, "sequences");
  EXPECT_EQ(step->to.column, "id");
  EXPECT_EQ(step->edge.rel, sqlrt::Rel::kM2O);
  EXPECT_TRUE(step->edge.inverse);
  // The foreign key lies in the chunks table itself, the starting side of the step, which is why
  // the edge is inverse and many-to-one.
  EXPECT_EQ(step->edge.table, "chunks");
  EXPECT_EQ(step->edge.columns, std::vector<std::string>{"sequence_chunks"});
}

}  // namespace
}  // namespace vantrel::predicate

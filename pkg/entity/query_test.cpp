/*
 * Runs the query builders of the four entities against a real SQLite store and checks the returned
 * rows and errors, and in many places also the SQL text and arguments that the recording driver
 * kept. The typed tests repeat one body per entity and take their client and rows from the Rows
 * specializations. The QueryTest tests share a fixed set of rows, and their expected ids and times
 * follow from the order in which the constructor adds them. Reading the recorded queries also
 * empties the record, so a test takes them once before the step it examines and again after it.
 */
#include "pkg/entity/query.h"

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/entity/basetime/where.h"
#include "pkg/entity/chunk/where.h"
#include "pkg/entity/column_check.h"
#include "pkg/entity/measurement/where.h"
#include "pkg/entity/query_fixture.h"
#include "pkg/entity/sequence/where.h"

namespace vantrel::entity {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::QueryStore;

// Carries no query context, so an operation run with it attaches its builder's own and records its
// own name.
const Context kCtx = Context::Background();

// The base times of one measurement.
predicate::BaseTime BaseTimesOf(const Uuid& m) { return predicate::FieldEQ("measurement_basetimes", m); }

// Per entity: its client and one new row (with the owners it needs).
template <class Traits>
struct Rows;
// A measurement has no owner, so this specialization keeps no state.
template <>
struct Rows<MeasurementTraits> {
  static MeasurementClient& Of(Client& c) { return c.Measurement; }
  static Uuid Add(QueryStore& s) { return s.AddMeasurement(); }
};
template <>
struct Rows<BaseTimeTraits> {
  static BaseTimeClient& Of(Client& c) { return c.BaseTime; }
  // Rows of one test share the time 1. The store still gives them different types, GPS for the
  // first and NTP for the second, because a measurement holds one base time of each type.
  static int64_t Add(QueryStore& s) { return s.AddBaseTime(Owner(s), 1); }
  // Adds the measurement on the first call and returns the same id afterwards, so two added base
  // times leave one measurement row, not two. Sequences and chunks get their measurement here as
  // well.
  static Uuid Owner(QueryStore& s) {
    if (!owner) owner = s.AddMeasurement();
    return *owner;
  }
  // Static, so it outlives the store in which the id was made; the fixture's constructor must
  // clear it before the next test adds rows.
  static inline std::optional<Uuid> owner;
};
template <>
struct Rows<SequenceTraits> {
  static SequenceClient& Of(Client& c) { return c.Sequence; }
  static Uuid Add(QueryStore& s) { return s.AddSequence(Rows<BaseTimeTraits>::Owner(s)); }
};
template <>
struct Rows<ChunkTraits> {
  static ChunkClient& Of(Client& c) { return c.Chunk; }
  // Builds the whole chain on the first call: a measurement, a sequence in it, then the chunk.
  // Later calls add only a chunk to the same sequence.
  static uint64_t Add(QueryStore& s) {
    if (!owner) owner = s.AddSequence(Rows<BaseTimeTraits>::Owner(s));
    return s.AddChunk(*owner, "c");
  }
  static inline std::optional<Uuid> owner;
};

template <class Traits>
class EntityQueryTest : public ::testing::Test {
 protected:
  // Each test has a new database, so an owner id left from the test before would name a row that
  // is not there. Both owners are cleared whatever the entity, since adding a chunk uses both.
  EntityQueryTest() {
    Rows<BaseTimeTraits>::owner.reset();
    Rows<ChunkTraits>::owner.reset();
  }
  auto& Client() { return Rows<Traits>::Of(*store.client); }
  auto Add() { return Rows<Traits>::Add(store); }
  std::string Label() const { return std::string(Traits::Descriptor().label); }
  std::string Table() const { return std::string(Traits::Descriptor().table); }

  QueryStore store;
};
using AllEntities = ::testing::Types<BaseTimeTraits, ChunkTraits, MeasurementTraits, SequenceTraits>;
// The test bodies reach the fixture through this->, because the base class depends on the type
// parameter and plain names would not be looked up in it.
TYPED_TEST_SUITE(EntityQueryTest, AllEntities);

// Takes one table through zero, one and two rows, the three cases that the single-row operations
// must tell apart. Rows are added on the store's own driver, past the recorder, so only the
// client's queries are counted.
TYPED_TEST(EntityQueryTest, SingleRowOperationsByRowCount) {
  using Id = IdOf<TypeParam>;
  const std::string not_found = "entity: " + this->Label() + " not found";
  const std::string not_singular = "entity: " + this->Label() + " not singular";

  // No row.
  auto only = this->Client().Query().Only(kCtx);
  ASSERT_FALSE(only);
  EXPECT_EQ(only.error().Message(), not_found);
  ASSERT_NE(As<NotFoundError>(only.error()), nullptr);
  EXPECT_EQ(As<NotFoundError>(only.error())->label, this->Label());
  EXPECT_EQ(this->Client().Query().First(kCtx).error().Message(), not_found);
  EXPECT_EQ(this->Client().Query().OnlyID(kCtx).error().Message(), not_found);
  // The X forms of First turn not found into an empty value, a null record or a default id, while
  // the plain forms above return it as an error.
  EXPECT_EQ(this->Client().Query().FirstX(kCtx), nullptr);
  EXPECT_EQ(this->Client().Query().FirstIDX(kCtx), Id{});
  // An empty table is an ordinary answer for Exist and Count, not an error.
  EXPECT_EQ(this->Client().Query().Exist(kCtx), false);
  EXPECT_EQ(this->Client().Query().Count(kCtx), 0);

  // One row.
  const Id first = this->Add();
  only = this->Client().Query().Only(kCtx);
  ASSERT_TRUE(only) << only.error().Message();
  EXPECT_EQ((*only)->ID, first);
  // The record carries the client's configuration, so queries that start from the record run on
  // the same recording driver.
  EXPECT_EQ((*only)->config.driver, this->store.counting);
  EXPECT_EQ(this->Client().Query().OnlyID(kCtx), first);
  EXPECT_EQ(this->Client().Query().FirstIDX(kCtx), first);
  EXPECT_EQ(this->Client().Query().Exist(kCtx), true);
  auto got = this->Client().Get(kCtx, first);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ((*got)->ID, first);

  // Two rows: Only asks for two rows at most.
  const Id second = this->Add();
  // Forgets the queries of the steps above, so the count below covers this one call of Only.
  this->store.TakeQueries();
  only = this->Client().Query().Only(kCtx);
  ASSERT_FALSE(only);
  EXPECT_EQ(only.error().Message(), not_singular);
  ASSERT_NE(As<NotSingularError>(only.error()), nullptr);
  auto queries = this->store.TakeQueries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_THAT(queries[0].text, ::testing::EndsWith("LIMIT ?"));
  // The limit is bound as the last argument, not written into the text. Two is the smallest limit
  // that can show a second row: with 1, a table of two rows would look the same as a table of one.
  EXPECT_EQ(std::get<int64_t>(queries[0].args.back()), 2);
  EXPECT_EQ(this->Client().Query().OnlyID(kCtx).error().Message(), not_singular);
  EXPECT_EQ(this->Client().Query().Count(kCtx), 2);
  EXPECT_EQ(this->Client().Get(kCtx, second).value()->ID, second);
  // An id without a row.
  auto missing = this->Client().Get(kCtx, Id{});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(IsNotFound(missing.error()));
}

TYPED_TEST(EntityQueryTest, IdsSelectTheIdColumnAlone) {
  const auto a = this->Add();
  const auto b = this->Add();
  this->store.TakeQueries();
  // SQL promises no row order without ORDER BY. Ids rise in the order of creation: integer keys
  // count up, and the test UUIDs end in a number padded to twelve digits, so they sort like
  // numbers.
  auto ids = this->Client().Query().Order(CheckedAsc({"id"})).IDs(kCtx);
  ASSERT_TRUE(ids) << ids.error().Message();
  EXPECT_THAT(*ids, ElementsAre(a, b));
  auto queries = this->store.TakeQueries();
  ASSERT_EQ(queries.size(), 1u);
  const std::string t = sqlrt::Quote(this->Table());
  // The expected prefix runs from SELECT through FROM and the table name, so a second column or a
  // DISTINCT would break the match.
  EXPECT_THAT(queries[0].text, ::testing::StartsWith("SELECT " + t + ".\"id\" FROM " + t));
}

TYPED_TEST(EntityQueryTest, FieldCheckAcceptsTheTableColumnsAndItsForeignKey) {
  const EntityDescriptor& d = TypeParam::Descriptor();
  std::vector<std::string> good(d.columns.begin(), d.columns.end());
  good.insert(good.end(), d.foreign_keys.begin(), d.foreign_keys.end());
  for (const std::string& f : good) {
    auto q = this->Client().Query();
    q.Select(f);
    // An empty Error converts to false, so this expects that the field was accepted.
    EXPECT_FALSE(q.prepareQuery(kCtx)) << f;
  }
  // Another table's foreign key, a wrong case, an unknown name.
  for (std::string f : {"measurement_basetimes", "sequence_chunks", "ID", "nope"}) {
    // The list is shared by all entities, so a name that is valid for the current one is skipped.
    // Base times own measurement_basetimes and chunks own sequence_chunks; a measurement has
    // neither and is tried with all four names.
    if (ValidColumn(d, f)) continue;
    SCOPED_TRACE(f);
    auto q = this->Client().Query();
    q.Select(f);
    Error err = q.prepareQuery(kCtx);
    ASSERT_TRUE(err);
    const std::string text = "entity: invalid field \"" + f + "\" for query";
    EXPECT_EQ(err.Message(), text);
    ASSERT_NE(As<ValidationError>(err), nullptr);
    EXPECT_EQ(As<ValidationError>(err)->Name, f);
    // The same field goes through a full operation on a fresh builder. Exist puts its own words
    // before the message, yet the ValidationError inside can still be found.
    auto bad = this->Client().Query();
    bad.Select(f);
    auto exist = bad.Exist(kCtx);
    ASSERT_FALSE(exist);
    EXPECT_EQ(exist.error().Message(), "entity: check existence: " + text);
    EXPECT_NE(As<ValidationError>(exist.error()), nullptr);
  }
  // Covers both loops: preparing sent nothing to the driver, and Exist failed before it reached
  // it.
  EXPECT_TRUE(this->store.TakeQueries().empty());
}

// An ordering whose column check failed records its error on the selection;
// no statement runs and every operation returns that error.
TYPED_TEST(EntityQueryTest, RecordedErrorRunsNoStatement) {
  this->Add();
  this->store.TakeQueries();
  const std::string text = "entity: unknown column \"nope\" for table \"" + this->Table() + "\"";
  // Makes a new builder for each operation, because a run leaves its limit and selection on the
  // builder it used.
  auto q = [&] { return this->Client().Query().Order(CheckedAsc({"nope"})); };
  // Brings results of different types down to one Error, empty on success, so an operation that
  // wrongly succeeds fails the ASSERT_TRUE in the loop.
  auto error_of = [](const auto& r) { return r ? Error() : r.error(); };
  const std::vector<Error> errors = {
      error_of(q().All(kCtx)),
      error_of(q().IDs(kCtx)),
      error_of(q().First(kCtx)),
      error_of(q().Exist(kCtx)),
      error_of(q().Select("id").Strings(kCtx)),
      error_of(q().GroupBy("id").Strings(kCtx)),
  };
  for (const Error& err : errors) {
    ASSERT_TRUE(err);
    // Matches a part of the message, since operations such as Exist put their own prefix before
    // it.
    EXPECT_THAT(err.Message(), HasSubstr(text));
    EXPECT_NE(As<ValidationError>(err), nullptr);
  }
  EXPECT_TRUE(this->store.TakeQueries().empty());
}

// Two measurements with fixed contents. Base times 1 to 4 belong to m1 and have the times 30, 10,
// 20 and 40; base time 5 belongs to m2 and has 50. Chunks 1 to 3 are in s1 and chunk 4 is in s2.
// Tests use these numbers directly, so adding a row or changing the order here shifts their
// expectations.
class QueryTest : public ::testing::Test {
 protected:
  QueryTest() {
    m1 = store.AddMeasurement("one");
    m2 = store.AddMeasurement("two");
    // The times are out of order on purpose of the ordering tests: by id they read 30, 10, 20, 40,
    // so a sort by time cannot be mistaken for insertion order.
    for (int64_t t : {30, 10, 20, 40}) store.AddBaseTime(m1, t);
    store.AddBaseTime(m2, 50);
    s1 = store.AddSequence(m1);
    s2 = store.AddSequence(m2);
    for (std::string_view blob : {"a", "bb", "ccc"}) store.AddChunk(s1, blob);
    store.AddChunk(s2, "dddd");
    store.TakeQueries();
  }

  // Reduces a result to its times in row order. A failed query is reported with its message and
  // gives an empty list, so the caller's matcher does not read a missing value.
  std::vector<int64_t> Times(Result<std::vector<std::shared_ptr<BaseTime>>> r) {
    if (!r) {
      ADD_FAILURE() << r.error().Message();
      return {};
    }
    std::vector<int64_t> out;
    for (const auto& b : *r) out.push_back(b->Time);
    return out;
  }

  QueryStore store;
  // Must stay below store: members are initialized in the order of declaration, and this reference
  // is taken from store.client.
  Client& client = *store.client;
  Uuid m1, m2, s1, s2;
};

// The row fetch copies rows by the records' rules: NULL leaves a field as
// it was, counters keep their low 32 bits, a column that is no field is kept
// as an extra value, and a value that does not convert names its column.
TEST_F(QueryTest, RowFetchFollowsTheRecordRules) {
  auto m = client.Measurement.GetX(kCtx, m2);
  EXPECT_EQ(m->Name, "two");
  EXPECT_EQ(m->Description, "");  // NULL
  EXPECT_EQ(m->CollectionState.value, "");
  EXPECT_EQ(m->Validation.value, "VALID");
  // AddMeasurement writes the row's id as its edge UUID too.
  EXPECT_EQ(m->EdgeUUID, m2);

  store.store.Exec(
      "UPDATE sequences SET total_data_points = ?, total_chunk_size = 0, total_chunk_count = NULL "
      "WHERE id = ?",
      {int64_t{(int64_t{1} << 32) + 1}, s1});
  auto s = client.Sequence.GetX(kCtx, s1);
  // The stored value is 4294967297, which is 2^32 + 1, so its low 32 bits are 1.
  EXPECT_EQ(s->TotalDataPoints, 1u);
  // A stored zero sets the field, while the NULL of the next line leaves it without a value.
  EXPECT_EQ(s->TotalChunkSize, uint64_t{0});
  EXPECT_FALSE(s->TotalChunkCount);
  EXPECT_FALSE(s->measurement_sequences);  // not selected without an edge request

  auto sized =
      client.Chunk.Query()
          .Where(chunk::IDIn({2}))
          .Modify([](sqlrt::Selector& sel) { sel.AppendSelectExprAs("LENGTH(" + sel.C("chunk") + ")", "size"); })
          .OnlyX(kCtx);
  EXPECT_EQ(sized->Chunk, "bb");
  // Chunk 2 holds "bb", so its length is 2. The expression is appended to the selection, which is
  // why the chunk itself is still read above.
  EXPECT_EQ(sized->Value("size"), Value(int64_t{2}));
  EXPECT_EQ(sized->Value("other").error().Message(), "other value was not selected");

  // SQLite keeps text that does not look like a number as text even in an integer column, so the
  // bad value reaches the row fetch.
  store.store.Exec("UPDATE base_times SET time = 'soon' WHERE id = 1");
  auto bad = client.BaseTime.Query().Order(CheckedAsc({"id"})).All(kCtx);
  ASSERT_FALSE(bad);
  // Column indexes count from 0: id is 0 and time is 1. One unreadable row fails the whole call,
  // although the other four are fine.
  EXPECT_EQ(bad.error().Message(),
            "sql: Scan error on column index 1, name \"time\": cannot read the text \"soon\" as an integer");
}

TEST_F(QueryTest, OrderingAndPaging) {
  auto base = [&] { return client.BaseTime.Query().Where(BaseTimesOf(m1)).Order(CheckedAsc({"time"})); };
  EXPECT_THAT(Times(base().All(kCtx)), ElementsAre(10, 20, 30, 40));
  // Offset 1 skips 10, then limit 2 takes 20 and 30; the order of the two calls on the builder
  // does not change this.
  EXPECT_THAT(Times(base().Limit(2).Offset(1).All(kCtx)), ElementsAre(20, 30));
  // An offset alone reads every row after it.
  EXPECT_THAT(Times(base().Offset(2).All(kCtx)), ElementsAre(30, 40));
  // A later limit replaces the earlier one.
  EXPECT_THAT(Times(base().Limit(1).Limit(3).All(kCtx)), ElementsAre(10, 20, 30));
  // Has no filter, so it runs over all five base times and checks that DISTINCT, ordering and
  // limit work together.
  EXPECT_THAT(Times(client.BaseTime.Query().Order(CheckedAsc({"time"})).Unique(true).Limit(2).All(kCtx)),
              ElementsAre(10, 20));

  // The selection of a scan bounds an offset without a limit by the largest
  // 32-bit value.
  store.TakeQueries();
  // Only success is expected here: m1 has four base times, so an offset of 10 leaves no row, and
  // an empty list is no error.
  EXPECT_TRUE(base().Offset(10).IDs(kCtx));
  EXPECT_TRUE(base().Offset(10).Limit(5).IDs(kCtx));
  auto queries = store.TakeQueries();
  ASSERT_EQ(queries.size(), 2u);
  // The limit and the offset are bound last, in that order, after the measurement id of the
  // filter.
  auto tail = [](const testing::Statement& s) { return std::vector<sqlrt::Arg>(s.args.end() - 2, s.args.end()); };
  EXPECT_EQ(tail(queries[0]), (sqlrt::Args{int64_t{2147483647}, int64_t{10}}));
  EXPECT_EQ(tail(queries[1]), (sqlrt::Args{int64_t{5}, int64_t{10}}));
}

TEST_F(QueryTest, FiltersAllHold) {
  // Predicates of one Where and of later ones are joined by AND. The sequence s1 leaves chunks 1,
  // 2 and 3, the id above 1 leaves 2 and 3, and the list leaves 3.
  auto ids = client.Chunk.Query()
                 .Where(chunk::HasSequenceWith({sequence::ID(s1)}), chunk::IDGT(1))
                 .Where(chunk::IDIn({1, 3, 4}))
                 .IDs(kCtx);
  ASSERT_TRUE(ids) << ids.error().Message();
  EXPECT_THAT(*ids, ElementsAre(3u));
  EXPECT_EQ(client.Measurement.Query().Where(measurement::IDIn({m2, m1}), measurement::ID(m2)).CountX(kCtx), 1);
}

// Follows edges from the record and, for several of them, also through the client with the record
// as argument; both ways must agree.
TEST_F(QueryTest, EdgeQueriesOfRecords) {
  auto m = client.Measurement.GetX(kCtx, m1);
  EXPECT_THAT(Times(m->QueryBasetimes().Order(CheckedAsc({"time"})).All(kCtx)), ElementsAre(10, 20, 30, 40));
  EXPECT_THAT(m->QuerySequences().IDsX(kCtx), ElementsAre(s1));
  EXPECT_THAT(client.Measurement.QuerySequences(*m).IDsX(kCtx), ElementsAre(s1));

  auto b = client.BaseTime.Query().Where(BaseTimesOf(m2)).OnlyX(kCtx);
  EXPECT_EQ(b->QueryMeasurement().OnlyIDX(kCtx), m2);
  EXPECT_EQ(client.BaseTime.QueryMeasurement(*b).OnlyIDX(kCtx), m2);

  auto s = client.Sequence.GetX(kCtx, s1);
  EXPECT_EQ(s->QueryMeasurement().OnlyIDX(kCtx), m1);
  EXPECT_EQ(s->QueryChunks().CountX(kCtx), 3);
  EXPECT_EQ(client.Sequence.QueryChunks(*s).CountX(kCtx), 3);
  auto c = client.Chunk.GetX(kCtx, 4);
  EXPECT_EQ(c->QuerySequence().OnlyIDX(kCtx), s2);
  EXPECT_EQ(client.Chunk.QuerySequence(*c).OnlyIDX(kCtx), s2);

  // The record's id is read when the query runs.
  auto q = m->QueryBasetimes();
  // The query was built while the record still named m1. It now returns the single time of m2,
  // where an id copied at building time would give the four of m1.
  m->ID = m2;
  EXPECT_THAT(Times(q.All(kCtx)), ElementsAre(50));
  // A sequence without chunks, a measurement of a missing row.
  EXPECT_EQ(client.Sequence.GetX(kCtx, s2)->QueryChunks().Where(chunk::IDGT(4)).CountX(kCtx), 0);
  // A record made by hand needs a configuration, since its queries take their driver from there.
  // The fixture uses the UUIDs 1 to 4, so 99 has no row and the edge counts 0 instead of failing.
  Sequence orphan;
  orphan.config = client.config;
  orphan.ID = QueryStore::TestUuid(99);
  EXPECT_EQ(orphan.QueryMeasurement().CountX(kCtx), 0);
}

TEST_F(QueryTest, EdgeTraversalsOfQueries) {
  // Three base times of one measurement give its id once, and the unique
  // flag stays set.
  auto q = client.BaseTime.Query().Where(BaseTimesOf(m1)).QueryMeasurement();
  store.TakeQueries();
  EXPECT_THAT(q.IDsX(kCtx), ElementsAre(m1));
  EXPECT_EQ(q.QueryCtx()->unique, true);
  auto queries = store.TakeQueries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_THAT(queries[0].text, ::testing::StartsWith("SELECT DISTINCT"));
  // A plain query asks for no DISTINCT.
  EXPECT_EQ(client.BaseTime.Query().IDsX(kCtx).size(), 5u);
  EXPECT_THAT(store.TakeQueries()[0].text, ::testing::Not(HasSubstr("DISTINCT")));

  // Count of a traversal counts unique rows unless the flag says otherwise.
  EXPECT_EQ(client.Measurement.Query().QueryBasetimes().CountX(kCtx), 5);
  EXPECT_THAT(store.TakeQueries()[0].text, HasSubstr("COUNT(DISTINCT"));
  // Each base time has one measurement, so the count is 5 with or without DISTINCT; only the
  // recorded text shows that the flag was obeyed.
  EXPECT_EQ(client.Measurement.Query().QueryBasetimes().Unique(false).CountX(kCtx), 5);
  EXPECT_THAT(store.TakeQueries()[0].text, ::testing::Not(HasSubstr("DISTINCT")));

  // Traversals chain, and the source is read when the target runs.
  auto source = client.Measurement.Query();
  auto chunks = source.QuerySequences().QueryChunks();
  // Narrows the source after the traversal was built. Only s2 and its chunk 4 remain; a source
  // copied earlier would give all four chunks.
  source.Where(measurement::ID(m2));
  EXPECT_THAT(chunks.IDsX(kCtx), ElementsAre(4u));
  // Chunks 1 and 4 lead to s1 and s2, and these to m1 and m2.
  EXPECT_EQ(client.Chunk.Query().Where(chunk::IDIn({1, 4})).QuerySequence().QueryMeasurement().CountX(kCtx), 2);

  // An error recorded in the source's selection ends the traversal.
  store.TakeQueries();
  auto broken = client.Measurement.Query().Order(CheckedAsc({"nope"})).QueryBasetimes();
  auto all = broken.All(kCtx);
  ASSERT_FALSE(all);
  // The message names the table of the source, measurements, not that of the target query.
  EXPECT_EQ(all.error().Message(), "entity: unknown column \"nope\" for table \"measurements\"");
  EXPECT_TRUE(store.TakeQueries().empty());
}

TEST_F(QueryTest, CloneIsIndependent) {
  // A builder made without a client gives a clone that tests false.
  EXPECT_FALSE(BaseTimeQuery().Clone());
  auto source = client.BaseTime.Query().Where(BaseTimesOf(m1)).Order(CheckedAsc({"time"}));
  auto copy = source.Clone();
  // The copy keeps the filter and order it was cloned with and adds to them. It ends at base time
  // 1, whose time is 30, while the source still returns all four.
  copy.Where(basetime::ID(1)).Limit(1).Order(CheckedAsc({"id"}));
  EXPECT_THAT(Times(source.All(kCtx)), ElementsAre(10, 20, 30, 40));
  EXPECT_THAT(Times(copy.All(kCtx)), ElementsAre(30));
  source.Limit(2);
  // Neither the source's new limit nor the wider limit of the second clone matters: the id filter
  // copied from the first clone still leaves one row.
  EXPECT_THAT(Times(copy.Clone().Limit(5).All(kCtx)), ElementsAre(30));

  // A clone of a traversal follows the same source.
  auto from = client.Measurement.Query();
  auto sequences = from.QuerySequences().Clone();
  from.Where(measurement::ID(m2));
  // The source was narrowed after the clone was made, and the clone follows it: s2 alone, not both
  // sequences.
  EXPECT_THAT(sequences.IDsX(kCtx), ElementsAre(s2));
}

TEST_F(QueryTest, RunsLeaveTheirSettingsOnTheBuilder) {
  auto q = client.BaseTime.Query().Order(CheckedAsc({"time"}));
  ASSERT_TRUE(q.First(kCtx));
  // First left its limit of 1 on the builder, so All reads one of the five rows. Code that needs
  // the full list must use another builder.
  EXPECT_EQ(q.AllX(kCtx).size(), 1u);

  auto e = client.Measurement.Query().Order(CheckedAsc({"id"}));
  EXPECT_EQ(e.ExistX(kCtx), true);
  // Exist leaves a limit of 1 and also a selection of the id alone, so the record comes back with
  // its other fields unfilled.
  auto all = e.AllX(kCtx);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->ID, m1);
  EXPECT_EQ(all[0]->Name, "");  // only the id was selected
  EXPECT_EQ(client.Measurement.GetX(kCtx, m1)->Name, "one");
}

// An interceptor that only intercepts.
Interceptor Intercepting(std::function<Querier(Querier)> f) {
  Interceptor i;
  // The traverse function stays unset. An entry with one of the two functions is accepted; one
  // with neither is refused, as the end of InterceptorChains shows.
  i.intercept = std::move(f);
  return i;
}

// An interceptor that records the operation name it sees, and a traverser.
struct Seen {
  std::vector<std::string> ops;
  std::vector<std::string> traversed;
};
// Both functions hold a reference to `seen`, so it must outlive every query that passes through
// them. The name is read when the querier runs, since the context is known only then, and the call
// goes on to `next` unchanged.
Interceptor Recording(Seen& seen) {
  return Interceptor{
      .intercept = [&seen](Querier next) -> Querier {
        return [&seen, next](const Context& ctx, Query& q) {
          auto qc = QueryFromContext(ctx);
          seen.ops.push_back(qc ? qc->op : "<none>");
          return next(ctx, q);
        };
      },
      .traverse = [&seen](const Context&, Query& q) -> Error {
        seen.traversed.push_back(q.TypeName());
        return {};
      },
  };
}

TEST_F(QueryTest, OperationNames) {
  Seen seen;
  client.Measurement.Intercept({Recording(seen)});
  auto q = [&] { return client.Measurement.Query(); };
  EXPECT_TRUE(q().First(kCtx));
  EXPECT_TRUE(q().FirstID(kCtx));
  // The store has two measurements, so Only and OnlyID fail as not singular; their names are
  // recorded all the same.
  EXPECT_FALSE(q().Only(kCtx));
  EXPECT_FALSE(q().OnlyID(kCtx));
  EXPECT_TRUE(q().Exist(kCtx));
  EXPECT_TRUE(q().IDs(kCtx));
  EXPECT_TRUE(q().All(kCtx));
  EXPECT_TRUE(q().Count(kCtx));
  EXPECT_TRUE(q().Select("name").Strings(kCtx));
  EXPECT_TRUE(q().GroupBy("name").Strings(kCtx));
  EXPECT_THAT(seen.ops,
              ElementsAre("First", "FirstID", "Only", "OnlyID", "Exist", "IDs", "All", "Count", "Select", "GroupBy"));
  // Ten operations give ten traversals, so the traverser runs once per operation.
  EXPECT_EQ(seen.traversed.size(), 10u);
  EXPECT_EQ(seen.traversed[0], "*entity.MeasurementQuery");

  // A call that already carries a query context keeps it: the builder's
  // operation name is not written.
  auto outer = std::make_shared<QueryContext>();
  Context ctx = setContextOp(kCtx, outer, "Outer");
  auto inner = q();
  seen.ops.clear();
  EXPECT_TRUE(inner.First(ctx));
  // `ctx` already carries `outer`, so setContextOp returned it as it was and left the builder's
  // own record alone. The interceptor therefore sees "Outer", not "First".
  EXPECT_EQ(inner.QueryCtx()->op, "");
  EXPECT_THAT(seen.ops, ElementsAre("Outer"));
  // Queries made before the registration do not see it.
  EXPECT_TRUE(client.BaseTime.Query().All(kCtx));
  // The interceptor is registered on the measurement client, so a base time query adds no name and
  // the list still holds the one from before.
  EXPECT_EQ(seen.ops.size(), 1u);
}

TEST_F(QueryTest, InterceptorChains) {
  std::vector<int> order;
  // Each interceptor notes its number before it calls `next`, so the list shows the order in which
  // the chain is entered.
  auto numbered = [&order](int n) {
    return Intercepting([&order, n](Querier next) -> Querier {
      return [&order, n, next](const Context& ctx, Query& q) {
        order.push_back(n);
        return next(ctx, q);
      };
    });
  };
  client.BaseTime.Intercept({numbered(1), numbered(2)});
  EXPECT_EQ(client.BaseTime.Query().CountX(kCtx), 5);
  EXPECT_THAT(order, ElementsAre(1, 2));  // the first one outermost

  // A chain that returns another kind.
  client.Measurement.Intercept({Intercepting([](Querier) -> Querier {
    // Returns without calling the next querier, so the query itself does not run. The value
    // travels in a std::any, and the operation must check its type: All expects measurements and
    // Count an int64.
    return [](const Context&, Query&) -> Result<std::any> { return std::vector<std::shared_ptr<Sequence>>{}; };
  })});
  EXPECT_EQ(client.Measurement.Query().All(kCtx).error().Message(),
            "unexpected type []*entity.Sequence returned from *entity.MeasurementQuery. expected type: "
            "[]*entity.Measurement");
  EXPECT_EQ(client.Measurement.Query().Count(kCtx).error().Message(),
            "unexpected type []*entity.Sequence returned from *entity.MeasurementQuery. expected type: int64");

  // A querier handed a query of another entity; an interceptor that changes
  // what the scan returns has it copied into the target.
  // (on a configuration of its own: a query of this client held by the
  // client's own interceptor list would keep the client alive)
  BaseTimeQuery other{config{}};
  client.Sequence.Intercept({Intercepting([other](Querier next) -> Querier {
    // The lambda is mutable because `next` takes a non-const Query&, and captured copies are const
    // otherwise.
    return [other, next](const Context& ctx, Query&) mutable { return next(ctx, other); };
  })});
  EXPECT_EQ(client.Sequence.Query().All(kCtx).error().Message(), "unexpected query type *entity.BaseTimeQuery");
  EXPECT_EQ(client.Sequence.Query().Select("id").Strings(kCtx).error().Message(),
            "unexpected query type *entity.BaseTimeQuery");
  client.Chunk.Intercept({Intercepting([](Querier next) -> Querier {
    return [next](const Context& ctx, Query& q) -> Result<std::any> {
      // Passes a failure on before the replacement, so a made-up list cannot hide an error of the
      // real query.
      if (auto r = next(ctx, q); !r) return r;
      return std::vector<int64_t>{7, 8};
    };
  })});
  // The stored chunk ids are 1 to 4, so 7 and 8 can only come from the interceptor's list.
  EXPECT_THAT(client.Chunk.Query().Select("id").IntsX(kCtx), ElementsAre(7, 8));

  // An empty entry, a failing traverser: nothing runs.
  QueryStore fresh;
  store.TakeQueries();
  // Uses a separate store because interceptors stay registered on a client, and this fixture's
  // client already has some for every entity.
  fresh.client->BaseTime.Intercept({Interceptor{}});
  EXPECT_EQ(fresh.client->BaseTime.Query().All(kCtx).error().Message(),
            "entity: uninitialized interceptor (forgotten import entity/runtime?)");
  const Error refused = Error::New("refused");
  Interceptor traverser;
  traverser.traverse = [refused](const Context&, Query&) { return refused; };
  fresh.client->Chunk.Intercept({traverser});
  // The traverser's error comes back as the same error object, without a prefix or a wrapper.
  EXPECT_TRUE(fresh.client->Chunk.Query().Count(kCtx).error().SameAs(refused));
  EXPECT_TRUE(fresh.client->Chunk.Query().Select("id").Strings(kCtx).error().SameAs(refused));
  EXPECT_TRUE(fresh.TakeQueries().empty());
}

TEST_F(QueryTest, StoppingForms) {
  // In this style the child process starts the test binary again and runs this test from its
  // beginning, so it builds its own fixture instead of continuing in a forked copy.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto none = [&] { return client.Measurement.Query().Where(measurement::ID(QueryStore::TestUuid(99))); };
  EXPECT_EQ(none().FirstX(kCtx), nullptr);
  EXPECT_EQ(none().FirstIDX(kCtx), Uuid());
  // OnlyX has no empty value to return for a missing row, so it ends the process with code 2 and
  // writes the error to stderr, where the pattern is matched.
  EXPECT_EXIT(none().OnlyX(kCtx), ::testing::ExitedWithCode(2), "entity: measurement not found");
  EXPECT_EXIT(client.Measurement.GetX(kCtx, QueryStore::TestUuid(99)), ::testing::ExitedWithCode(2),
              "entity: measurement not found");
  // FirstX returns null for not found alone; another error, such as this unknown column, stops the
  // process.
  EXPECT_EXIT(client.Measurement.Query().Order(CheckedAsc({"nope"})).FirstX(kCtx), ::testing::ExitedWithCode(2),
              "unknown column");
}

}  // namespace
}  // namespace vantrel::entity

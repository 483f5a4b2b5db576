/*
 * Runs queries with edge requests against a prepared store and checks both the loaded records and
 * the statements recorded on the way. The fixture builds a small tree of measurements, base times,
 * sequences and chunks, then empties the statement record, so each test counts its own statements.
 * The tests cover both directions: children appended to a parent's list, and one owner shared by
 * several children. Later tests force inconsistent rows through query modifiers, run one builder
 * twice, and exceed the size of a single IN list.
 */
#include "pkg/entity/eager.h"

#include <memory>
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

const Context kCtx = Context::Background();

// The three measurements cover the cases a match can meet: m1 has several children on each edge,
// m2 has one, and m3 has none.
class EagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m1 = store.AddMeasurement();
    m2 = store.AddMeasurement();
    m3 = store.AddMeasurement();  // no base times, no sequences
    // The times are added out of order, so a result of 10, 20, 30 shows that the child statement's
    // ordering was applied and is not just insertion order.
    for (int64_t t : {30, 10, 20}) b1.push_back(store.AddBaseTime(m1, t));
    b2 = store.AddBaseTime(m2, 50);
    s1 = store.AddSequence(m1);
    s2 = store.AddSequence(m1);
    s3 = store.AddSequence(m2);  // no chunks
    c1 = store.AddChunk(s1, "a");
    c2 = store.AddChunk(s2, "b");
    // Discards the statements recorded during setup; the tests rely on the first entry they take
    // being their own query.
    store.TakeQueries();
  }

  // Keeps the order of the list, so callers can check the order in which children were appended.
  template <class R>
  static std::vector<int64_t> Times(const std::vector<std::shared_ptr<R>>& list) {
    std::vector<int64_t> out;
    for (const auto& b : list) out.push_back(b->Time);
    return out;
  }

  // Must be declared before client, which is bound to an object the store holds; members are
  // initialised in declaration order.
  QueryStore store;
  Client& client = *store.client;
  Uuid m1, m2, m3, s1, s2, s3;
  // The ids in insertion order, not time order: b1[0] has time 30, b1[1] has 10 and b1[2] has 20.
  std::vector<int64_t> b1;
  int64_t b2 = 0;
  uint64_t c1 = 0, c2 = 0;
};

TEST_F(EagerTest, NoRowsNoEdgeStatement) {
  QueryStore empty;
  auto none = empty.client->Measurement.Query().WithBasetimes().WithSequences().All(kCtx);
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_TRUE(none->empty());
  // The one statement is the read of the measurements; with no parents, neither requested edge
  // adds another.
  EXPECT_EQ(empty.TakeQueries().size(), 1u);
  auto filtered = client.BaseTime.Query().Where(basetime::ID(999)).WithMeasurement().All(kCtx);
  ASSERT_TRUE(filtered);
  EXPECT_TRUE(filtered->empty());
  // The same holds in the other direction, when a filter leaves no children whose owner could be
  // read.
  EXPECT_EQ(store.TakeQueries().size(), 1u);
}

TEST_F(EagerTest, OneStatementPerEdgeWithEveryParentIdBound) {
  auto all = client.Measurement.Query()
                 .Order(CheckedAsc({"id"}))
                 .WithBasetimes({[](BaseTimeQuery& q) { q.Order(CheckedAsc({"time"})); }})
                 .WithSequences()
                 .All(kCtx);
  ASSERT_TRUE(all) << all.error().Message();
  auto queries = store.TakeQueries();
  // One statement for the measurements and one for each of the two edges, however many parents
  // there are.
  ASSERT_EQ(queries.size(), 3u);
  // The base times, then the sequences, each with the three ids.
  EXPECT_THAT(queries[1].text, HasSubstr("FROM \"base_times\""));
  EXPECT_THAT(queries[1].text, HasSubstr("\"base_times\".\"measurement_basetimes\" IN (?, ?, ?)"));
  // The ids are bound in the order of the parent rows, which the ordering by id above makes
  // predictable.
  EXPECT_EQ(queries[1].args, (sqlrt::Args{m1, m2, m3}));
  EXPECT_THAT(queries[2].text, HasSubstr("\"sequences\".\"measurement_sequences\" IN (?, ?, ?)"));

  ASSERT_EQ(all->size(), 3u);
  const auto& [one, two, three] = std::tie((*all)[0], (*all)[1], (*all)[2]);
  // Children in the order of the child statement.
  EXPECT_THAT(Times(one->Edges.BasetimesOrErr().value()), ElementsAre(10, 20, 30));
  EXPECT_THAT(Times(two->Edges.Basetimes), ElementsAre(50));
  EXPECT_EQ(one->Edges.Sequences.size(), 2u);
  // The foreign key is filled although the request never asked for it, because LoadChildren sets
  // withFKs on its clone to match children to parents.
  EXPECT_EQ(one->Edges.Basetimes[0]->measurement_basetimes, m1);
  // A measurement without children: empty, loaded lists.
  ASSERT_TRUE(three->Edges.BasetimesOrErr());
  EXPECT_TRUE(three->Edges.BasetimesOrErr()->empty());
  EXPECT_TRUE(three->Edges.SequencesOrErr()->empty());
  // One flag per edge: a measurement has two, a base time one.
  EXPECT_THAT(three->Edges.loadedTypes, ElementsAre(true, true));
  // The children's own edges were not asked for.
  EXPECT_THAT(one->Edges.Basetimes[0]->Edges.loadedTypes, ElementsAre(false));

  // Without the requests the accessors say not loaded.
  auto plain = client.Measurement.Query().Where(measurement::ID(m3)).OnlyX(kCtx);
  // The error lets a caller tell an edge that was not requested from one that was loaded and found
  // empty.
  EXPECT_EQ(plain->Edges.BasetimesOrErr().error().Message(), "entity: basetimes edge was not loaded");
  EXPECT_EQ(plain->Edges.SequencesOrErr().error().Message(), "entity: sequences edge was not loaded");
  EXPECT_THAT(plain->Edges.loadedTypes, ElementsAre(false, false));
}

TEST_F(EagerTest, OptionsApplyToTheWholeChildStatement) {
  // A limit of 1 gives one base time to one measurement only.
  auto limited = client.Measurement.Query()
                     .Order(CheckedAsc({"id"}))
                     .WithBasetimes({[](BaseTimeQuery& q) { q.Order(CheckedAsc({"time"})).Limit(1); }})
                     .AllX(kCtx);
  ASSERT_EQ(limited.size(), 3u);
  EXPECT_THAT(Times(limited[0]->Edges.Basetimes), ElementsAre(10));
  // The second measurement does own a base time, with time 50, but the single row allowed by the
  // limit went to time 10 of the first.
  EXPECT_TRUE(limited[1]->Edges.Basetimes.empty());
  // A second request of the edge replaces the first.
  auto twice = client.Measurement.Query()
                   .Where(measurement::ID(m1))
                   .WithBasetimes({[](BaseTimeQuery& q) { q.Limit(1); }})
                   .WithBasetimes({[this](BaseTimeQuery& q) { q.Where(basetime::ID(b1[2])); }})
                   .OnlyX(kCtx);
  EXPECT_THAT(Times(twice->Edges.Basetimes), ElementsAre(20));
  // Requests nest: the child query loads its own edges.
  auto nested = client.Measurement.Query()
                    .Where(measurement::ID(m1))
                    .WithSequences({[](SequenceQuery& q) { q.Order(CheckedAsc({"id"})).WithChunks(); }})
                    .OnlyX(kCtx);
  ASSERT_EQ(nested->Edges.Sequences.size(), 2u);
  // The chunk is reached through two levels: the child query run inside LoadChildren carries its
  // own edge request and loads it before the sequences are attached.
  EXPECT_EQ(nested->Edges.Sequences[0]->Edges.ChunksOrErr().value().at(0)->ID, c1);
  EXPECT_EQ(nested->Edges.Sequences[1]->Edges.Chunks.at(0)->Chunk, "b");
  // A child option's field check fails the whole query.
  auto bad = client.Measurement.Query().WithBasetimes({[](BaseTimeQuery& q) { q.Select("nope"); }}).All(kCtx);
  ASSERT_FALSE(bad);
  // The child query's message reaches the caller unchanged, with no edge name added.
  EXPECT_EQ(bad.error().Message(), "entity: invalid field \"nope\" for query");
}

TEST_F(EagerTest, OwnersAreReadOnceEach) {
  auto times =
      client.BaseTime.Query().Where(predicate::FieldEQ("measurement_basetimes", m1)).WithMeasurement().AllX(kCtx);
  auto queries = store.TakeQueries();
  ASSERT_EQ(queries.size(), 2u);
  // Three base times share one foreign key, so the id is bound once.
  EXPECT_EQ(queries[1].args, (sqlrt::Args{m1}));
  ASSERT_EQ(times.size(), 3u);
  for (const auto& b : times) {
    // Compares pointers: LoadOwners assigns the same shared record to every child that refers to
    // it, so a change made through one child is seen through the others.
    EXPECT_EQ(b->Edges.MeasurementOrErr().value(), times[0]->Edges.Measurement);
    EXPECT_EQ(b->Edges.Measurement->ID, m1);
  }

  // Sequences load their owner before their chunks.
  auto seqs = client.Sequence.Query().Order(CheckedAsc({"id"})).WithChunks().WithMeasurement().AllX(kCtx);
  queries = store.TakeQueries();
  // The request order does not decide the load order: WithChunks is called first here, yet the
  // measurement is read first.
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_THAT(queries[1].text, HasSubstr("FROM \"measurements\""));
  // The sequences refer to m1, m1 and m2, which reduces to two ids.
  EXPECT_EQ(queries[1].args, (sqlrt::Args{m1, m2}));  // each owner once, in order of first use
  EXPECT_THAT(queries[2].text, HasSubstr("FROM \"chunks\""));
  ASSERT_EQ(seqs.size(), 3u);
  EXPECT_EQ(seqs[0]->Edges.Measurement, seqs[1]->Edges.Measurement);
  EXPECT_EQ(seqs[2]->Edges.Measurement->ID, m2);
  EXPECT_TRUE(seqs[2]->Edges.ChunksOrErr()->empty());

  auto chunks = client.Chunk.Query().WithSequence().AllX(kCtx);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1]->Edges.SequenceOrErr().value()->ID, s2);

  // An owner filtered out by an option leaves the edge empty, loaded.
  auto filtered = client.BaseTime.Query()
                      .Where(basetime::ID(b2))
                      .WithMeasurement({[this](MeasurementQuery& q) { q.Where(measurement::ID(m1)); }})
                      .OnlyX(kCtx);
  // The child statement asks for id IN (m2) and id = m1 together, so no row comes back. LoadOwners
  // does not treat a missing owner as an error and leaves the pointer null.
  EXPECT_EQ(filtered->Edges.Measurement, nullptr);
  EXPECT_EQ(filtered->Edges.MeasurementOrErr().error().Message(), "entity: measurement not found");
  // No foreign key read: no owner statement.
  store.TakeQueries();
  auto bare = client.BaseTime.Query().Where(basetime::ID(b2)).WithMeasurement();
  // Replaces the selected columns by the id alone, so the foreign key stays unset in the record
  // and LoadOwners skips it.
  bare.Modify([](sqlrt::Selector& s) { s.Select({s.C("id")}); });
  auto no_fk = bare.OnlyX(kCtx);
  EXPECT_EQ(store.TakeQueries().size(), 1u);
  // The stored row does have an owner; the accessor reports not found because it judges by the
  // loaded record, not by the database.
  EXPECT_TRUE(IsNotFound(no_fk->Edges.MeasurementOrErr().error()));
}

// A modifier that replaces the selection by the id and, when given, a
// constant named like a column.
std::function<void(sqlrt::Selector&)> Only(std::string column = "", std::string value = "") {
  // Captures by value, since the modifier runs after this function has returned.
  return [column, value](sqlrt::Selector& s) {
    s.Select({s.C("id")});
    // Only("sequence_chunks", x) selects the id and the literal 'x' under the name
    // sequence_chunks, so the record reads x as its foreign key. With "id" as the column, the
    // constant takes the place of the real id.
    if (!column.empty()) s.AppendSelectExprAs("'" + value + "'", column);
  };
}

// Forces the mismatches that LoadChildren and LoadOwners check for, by altering what the child or
// owner statement returns.
TEST_F(EagerTest, ConsistencyMessages) {
  // An id that belongs to none of the fixture's rows, so no lookup by id can find it.
  const std::string other = QueryStore::TestUuid(77).String();
  // These helpers each build a fresh query for a single row. The parents chosen have exactly one
  // child on the edge under test, which fixes the node named in the message: b2 and s3 for m2, c1
  // for s1.
  auto m = [&] { return client.Measurement.Query().Where(measurement::ID(m2)); };
  auto s = [&] { return client.Sequence.Query().Where(sequence::ID(s1)); };
  auto b = [&] { return client.BaseTime.Query().Where(basetime::ID(b2)); };
  auto c = [&] { return client.Chunk.Query().Where(chunk::IDIn({c1})); };
  // A query that wrongly succeeds gives the text "no error", which then shows up as a mismatch in
  // the comparison below.
  auto error_of = [](const auto& r) { return r ? std::string("no error") : r.error().Message(); };
  struct Case {
    std::string got, want;
  };
  // List edges have two failures each: an unset foreign key and one that matches no parent. Owner
  // edges have only the second, because children without a foreign key are skipped before the
  // statement. Their message names the child's foreign-key column, although the value it shows is
  // the id of the returned owner.
  const std::vector<Case> cases = {
      {error_of(m().WithBasetimes({[](BaseTimeQuery& q) { q.Modify(Only()); }}).All(kCtx)),
       fmt::format("foreign-key \"measurement_basetimes\" is nil for node {}", b2)},
      {error_of(
           m().WithBasetimes({[&](BaseTimeQuery& q) { q.Modify(Only("measurement_basetimes", other)); }}).All(kCtx)),
       fmt::format("unexpected referenced foreign-key \"measurement_basetimes\" returned {} for node {}", other, b2)},
      {error_of(m().WithSequences({[](SequenceQuery& q) { q.Modify(Only()); }}).All(kCtx)),
       fmt::format("foreign-key \"measurement_sequences\" is nil for node {}", s3.String())},
      {error_of(
           m().WithSequences({[&](SequenceQuery& q) { q.Modify(Only("measurement_sequences", other)); }}).All(kCtx)),
       fmt::format("unexpected referenced foreign-key \"measurement_sequences\" returned {} for node {}", other,
                   s3.String())},
      {error_of(s().WithChunks({[](ChunkQuery& q) { q.Modify(Only()); }}).All(kCtx)),
       fmt::format("foreign-key \"sequence_chunks\" is nil for node {}", c1)},
      {error_of(s().WithChunks({[&](ChunkQuery& q) { q.Modify(Only("sequence_chunks", other)); }}).All(kCtx)),
       fmt::format("unexpected referenced foreign-key \"sequence_chunks\" returned {} for node {}", other, c1)},
      {error_of(b().WithMeasurement({[&](MeasurementQuery& q) { q.Modify(Only("id", other)); }}).All(kCtx)),
       fmt::format("unexpected foreign-key \"measurement_basetimes\" returned {}", other)},
      {error_of(s().WithMeasurement({[&](MeasurementQuery& q) { q.Modify(Only("id", other)); }}).All(kCtx)),
       fmt::format("unexpected foreign-key \"measurement_sequences\" returned {}", other)},
      {error_of(c().WithSequence({[&](SequenceQuery& q) { q.Modify(Only("id", other)); }}).All(kCtx)),
       fmt::format("unexpected foreign-key \"sequence_chunks\" returned {}", other)},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want);
}

// Each run restricts a fresh copy of the request, so a builder run again
// loads the children of the rows it reads then.
TEST_F(EagerTest, RunningAgainLoadsTheNewRows) {
  auto q = client.Measurement.Query().Order(CheckedAsc({"id"})).WithBasetimes();
  ASSERT_EQ(q.AllX(kCtx).size(), 3u);
  const Uuid m4 = store.AddMeasurement();
  store.AddBaseTime(m4, 70);
  auto again = q.AllX(kCtx);
  // Had the first run left its list of three ids on the request, the second run would combine both
  // lists and lose the base time of m4.
  ASSERT_EQ(again.size(), 4u);
  EXPECT_THAT(Times(again[3]->Edges.Basetimes), ElementsAre(70));
  EXPECT_THAT(Times(again[0]->Edges.Basetimes), ::testing::SizeIs(3));
}

// More parents than one IN list holds: the child statement is split at the
// limit, and every child still finds its parent.
TEST_F(EagerTest, SplitsTheParentIdsAtTheListLimit) {
  QueryStore big;
  // Five ids over the limit give one full piece and one piece of five.
  const size_t n = sqlrt::kMaxInList + 5;
  // Inserts the rows in one SQL statement. The recursive part counts from 1 to n, and the padding
  // to 12 digits makes each number the tail of a distinct UUID text, such as
  // 00000000-0000-4000-8000-000000000007 for 7.
  big.store.Exec(
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
      "INSERT INTO measurements (id, edge_uuid, base_time_type, base_time_type_uploaded) "
      "SELECT printf('00000000-0000-4000-8000-%012d', i), printf('00000000-0000-4000-8000-%012d', i), 'GPS', 0 "
      "FROM k",
      {static_cast<int64_t>(n)});
  // One base time for each measurement; the row number serves as a unique time.
  big.store.Exec(
      "INSERT INTO base_times (time, type, measurement_basetimes) SELECT rowid, 'GPS', id FROM measurements");
  auto all = big.client->Measurement.Query().WithBasetimes().All(kCtx);
  ASSERT_TRUE(all) << all.error().Message();
  ASSERT_EQ(all->size(), n);
  auto queries = big.TakeQueries();
  // The measurements take one statement and the split base times two.
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[1].args.size(), sqlrt::kMaxInList);
  EXPECT_EQ(queries[2].args.size(), 5u);
  // The map from id to parent is built over all parents before the split, so children of either
  // piece are looked up in the same map.
  for (const auto& m : *all) {
    ASSERT_EQ(m->Edges.Basetimes.size(), 1u);
    EXPECT_EQ(m->Edges.Basetimes[0]->measurement_basetimes, m->ID);
  }
}

}  // namespace
}  // namespace vantrel::entity

/*
 * Deletes rows through the per-entity builders against the fixture's store and judges the outcome
 * by the returned count or error, by row counts read back as text, and by the statements recorded
 * in the store's log. One typed test runs for each entity; the rest use chunk and measurement
 * rows. Seeding writes to the same log, so it has to be cleared between seeding and the delete
 * whose statements are examined.
 */
#include "pkg/entity/delete.h"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pkg/entity/chunk/where.h"
#include "pkg/entity/measurement/where.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/write_fixture.h"

namespace vantrel::entity {
namespace {

using testing::kCtx;
using testing::Sample;
using testing::Texts;
using testing::WriteStore;

template <class Traits>
class DeleteOneTest : public ::testing::Test {
 protected:
  WriteStore s;
};
TYPED_TEST_SUITE(DeleteOneTest, testing::AllEntities);

TYPED_TEST(DeleteOneTest, DeletesTheRowOrReportsItMissing) {
  auto& client = testing::ClientOf<TypeParam>(*this->s.client);
  const EntityDescriptor& d = TypeParam::Descriptor();
  auto c = client.Create();
  Sample<TypeParam>::Fill(c, this->s);
  auto rec = c.Save(kCtx);
  ASSERT_TRUE(rec.has_value()) << rec.error().Message();
  const std::string before = this->s.Count(d.table);

  // A filter of its own that excludes the row: nothing deleted, not found.
  const Value zero = Value(IdOf<TypeParam>{});
  // The extra filter is combined with the id the builder already targets. No row can have both the
  // saved id and the zero id, so the delete counts 0 rows and DeleteOneBuilder::Exec turns that
  // into the not-found error.
  Error missing = client.DeleteOneID((*rec)->ID).Where(predicate::FieldEQ("id", write::ArgOf(zero))).Exec(kCtx);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.Message(), fmt::format("entity: {} not found", d.label));
  EXPECT_TRUE(IsNotFound(missing));
  EXPECT_EQ(this->s.Count(d.table), before);

  // An Error tests true when it holds a failure, so EXPECT_FALSE means a row was deleted.
  // Repeating the same id below then finds nothing and reports not found.
  EXPECT_FALSE(client.DeleteOne(*rec).Exec(kCtx));
  EXPECT_EQ(std::stoi(this->s.Count(d.table)), std::stoi(before) - 1);
  EXPECT_EQ(client.DeleteOneID((*rec)->ID).Exec(kCtx).Message(), fmt::format("entity: {} not found", d.label));

  // A failed delete still marks its change set done.
  auto [ended, cancel] = WithCancel(kCtx);
  // Cancelled before Exec, so the delete starts with a context that has already ended.
  cancel();
  // Kept in a variable, unlike the chained calls above, because the change set is inspected after
  // Exec returns.
  auto del = client.Delete();
  auto n = del.Exec(ended);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().Message(), "context canceled");
  EXPECT_TRUE(del.Mutation()->Done());
}

class DeleteTest : public ::testing::Test {
 protected:
  // Inserts n chunks under the fixture's sequence in one bulk create and returns their ids in the
  // order of the saved records. If the save fails the test is marked failed and the list is empty;
  // ASSERT cannot be used in a function that returns a value.
  std::vector<uint64_t> Chunks(size_t n) {
    std::vector<ChunkCreate> builders;
    for (size_t i = 0; i < n; ++i) builders.push_back(s.client->Chunk.Create().SetChunk(sqlrt::Bytes("c")).SetSequenceID(s.sequence));
    auto recs = s.client->Chunk.CreateBulk(builders).Save(kCtx);
    EXPECT_TRUE(recs.has_value());
    std::vector<uint64_t> ids;
    if (recs) {
      for (const auto& r : *recs) ids.push_back(r->ID);
    }
    s.log.clear();
    return ids;
  }
  // The recorded DELETE statements and transaction lines.
  Texts Deletes() const {
    Texts out;
    for (const std::string& l : s.log) {
      // Cutting at " args=" drops the bound values; a line without that text is kept whole,
      // because find gives npos and substr then runs to the end.
      if (l.find("DELETE FROM") != std::string::npos || l.find("): ") != std::string::npos) out.push_back(l.substr(0, l.find(" args=")));
    }
    return out;
  }

  WriteStore s;
};

TEST_F(DeleteTest, WithoutPredicatesEveryRowGoes) {
  Chunks(5);
  // An empty id list selects no row rather than leaving the delete unfiltered. The final delete
  // returning 5 confirms that neither call before it removed anything.
  EXPECT_EQ(s.client->Chunk.Delete().Where(chunk::IDIn({})).Exec(kCtx), 0);
  EXPECT_EQ(s.client->Chunk.Delete().Where(chunk::IDIn({999})).Exec(kCtx), 0);
  EXPECT_EQ(s.client->Chunk.Delete().Exec(kCtx), 5);
  EXPECT_EQ(s.Count("chunks"), "0");
}

TEST_F(DeleteTest, ABatchOfChunkIdsIsOneStatement) {
  std::vector<uint64_t> ids = Chunks(300);
  std::vector<uint64_t> batch(ids.begin(), ids.begin() + 256);
  batch.push_back(999999);  // an id without a row is passed over
  // The list holds 257 ids but only 256 have rows, so 256 is returned and 300 - 256 = 44 chunks
  // stay.
  EXPECT_EQ(s.client->Chunk.Delete().Where(chunk::IDIn(batch)).Exec(kCtx), 256);
  const Texts deletes = Deletes();
  // Deletes() also keeps transaction lines, so a size of 1 shows that no transaction was opened
  // around the single statement.
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_TRUE(deletes[0].starts_with("Exec: query=DELETE FROM \"chunks\" WHERE \"chunks\".\"id\" IN (?, ?"));
  EXPECT_EQ(s.Count("chunks"), "44");
}

TEST_F(DeleteTest, ALongerListIsSplitInsideOneTransaction) {
  // Ten ids more than one IN list can carry, which makes two pieces: a full one and one of 10. The
  // trigger guards the last id, so it fires in the second piece, after the first has run.
  std::vector<uint64_t> ids = Chunks(sqlrt::kMaxInList + 10);
  // Kept by the database: the second statement fails and the first one's
  // deletions are rolled back with it.
  s.db.Exec(fmt::format("CREATE TRIGGER keep BEFORE DELETE ON chunks WHEN old.id = {} BEGIN SELECT RAISE(ABORT, 'kept'); END",
                        ids.back()));
  auto refused = s.client->Chunk.Delete().Where(chunk::IDIn(ids)).Exec(kCtx);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "kept");
  EXPECT_EQ(s.Count("chunks"), std::to_string(ids.size()));

  s.db.Exec("DROP TRIGGER keep");
  // Drops the lines of the refused run, which would otherwise be counted among the four expected
  // below.
  s.log.clear();
  EXPECT_EQ(s.client->Chunk.Delete().Where(chunk::IDIn(ids)).Exec(kCtx), static_cast<int>(ids.size()));
  EXPECT_EQ(s.Count("chunks"), "0");
  const Texts deletes = Deletes();
  ASSERT_EQ(deletes.size(), 4u);
  EXPECT_TRUE(deletes[0].ends_with("started"));
  EXPECT_TRUE(deletes[1].find("DELETE FROM \"chunks\"") != std::string::npos);
  EXPECT_TRUE(deletes[2].find("DELETE FROM \"chunks\"") != std::string::npos);
  EXPECT_TRUE(deletes[3].ends_with("committed"));
}

TEST_F(DeleteTest, DeletingAMeasurementCascadesThroughTwoLevels) {
  Chunks(3);
  auto bt = s.client->BaseTime.Create();
  Sample<BaseTimeTraits>::Fill(bt, s);
  ASSERT_TRUE(bt.Save(kCtx).has_value());
  const Uuid other = Uuid::New();
  s.AddMeasurement(other);
  // The count leaves out rows removed by the cascade. Base times and sequences go with their
  // measurement, and chunks go one level further down with their sequence.
  EXPECT_EQ(s.client->Measurement.Delete().Where(measurement::ID(s.measurement)).Exec(kCtx), 1);  // measurement rows only
  // The remaining 1 is the measurement added under the other id, which shows that the predicate
  // limited the delete.
  EXPECT_EQ(s.Rows("SELECT (SELECT count(*) FROM measurements), (SELECT count(*) FROM base_times), "
                   "(SELECT count(*) FROM sequences), (SELECT count(*) FROM chunks)"),
            Texts{"1|0|0|0"});
}

}  // namespace
}  // namespace vantrel::entity

/*
 * Runs the update and update-one builders on a SQLite store and compares what they return with
 * what the tables hold. One typed test covers the common path for the types in
 * testing::AllEntities; the UpdateTest cases cover counts, column selection, the order of checks,
 * owner changes, arithmetic and rollback. WriteStore supplies the client, a measurement, a
 * sequence and a log of statements. Tests clear that log, directly or through BaseTimes, before
 * they count statements, so that setup writes are not included.
 */
#include "pkg/entity/update.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pkg/entity/basetime/where.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/tx.h"
#include "pkg/entity/write_fixture.h"

namespace vantrel::entity {
namespace {

using testing::kCtx;
using testing::Sample;
using testing::Texts;
using testing::WriteStore;

// An id that no row has: a fresh Uuid, or for integer ids a number far above those the few
// inserted rows receive.
template <class Traits>
IdOf<Traits> UnknownID() {
  // The branch not taken is discarded at compile time, so each return has to fit only its own id
  // type.
  if constexpr (std::is_same_v<IdOf<Traits>, Uuid>) {
    return Uuid::New();
  } else {
    return 999999;
  }
}

template <class Traits>
class UpdateOneTest : public ::testing::Test {
 protected:
  // The row is written with plain SQL and so does not pass through the builders; its owner is the
  // fixture's measurement.
  void SetUp() override {
    // Where the sample chunk moves to.
    s.db.Exec("INSERT INTO sequences (id, total_data_points, expected_final_sequence_number, upload_method, "
              "measurement_sequences) VALUES ('00000000-0000-4000-8000-00000000000c', 0, 0, 'Auto', ?)",
              {s.measurement});
  }
  WriteStore s;
};
TYPED_TEST_SUITE(UpdateOneTest, testing::AllEntities);

TYPED_TEST(UpdateOneTest, ReadsTheRowBackAndReportsAnUnknownId) {
  // The fixture is a base class that depends on TypeParam, so its member is found only through
  // this->.
  auto& client = testing::ClientOf<TypeParam>(*this->s.client);
  auto c = client.Create();
  Sample<TypeParam>::Fill(c, this->s);
  auto created = c.Save(kCtx);
  ASSERT_TRUE(created.has_value()) << created.error().Message();
  const auto id = (*created)->ID;

  auto u = client.UpdateOneID(id);
  Sample<TypeParam>::Change(u);
  auto rec = u.Save(kCtx);
  ASSERT_TRUE(rec.has_value()) << rec.error().Message();
  EXPECT_TRUE(u.Mutation()->Done());
  EXPECT_EQ((*rec)->config.driver, this->s.client->config.driver);
  auto stored = client.Get(kCtx, id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*rec)->String(), (*stored)->String());  // every column read back
  const EntityDescriptor& d = TypeParam::Descriptor();
  // Reads the table directly: rec and stored both pass through the entity's own scanning and could
  // agree on a wrong value.
  EXPECT_EQ(this->s.Rows(fmt::format("SELECT \"{}\" FROM \"{}\" WHERE id = ?", Sample<TypeParam>::kChangedColumn, d.table),
                         {write::ArgOf(Value(id))}),
            Texts{std::string(Sample<TypeParam>::kChangedValue)});

  // Nothing to write: no UPDATE, but the row is still read back.
  this->s.log.clear();
  auto same = client.UpdateOneID(id).Save(kCtx);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ((*same)->String(), (*stored)->String());
  EXPECT_EQ(this->s.Statements().size(), 1u);

  const std::string not_found = fmt::format("entity: {} not found", d.label);
  auto missing = client.UpdateOneID(UnknownID<TypeParam>());
  // With a change, an UPDATE is sent that matches no row. The bare builder below sends no UPDATE,
  // so there the read-back has to notice the missing row. Both must give the same error.
  Sample<TypeParam>::Change(missing);
  auto r = missing.Save(kCtx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), not_found);
  EXPECT_TRUE(IsNotFound(r.error()));
  // Save marks the change set done only after the write has succeeded.
  EXPECT_FALSE(missing.Mutation()->Done());
  auto bare = client.UpdateOneID(UnknownID<TypeParam>()).Save(kCtx);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().Message(), not_found);
}

class UpdateTest : public ::testing::Test {
 protected:
  // Three base times of the fixture's measurement.
  std::vector<int64_t> BaseTimes() {
    std::vector<int64_t> ids;
    for (size_t i = 0; i < 3; ++i) {
      auto c = s.client->BaseTime.Create();
      // The index varies the type of the sample. One measurement cannot own two base times of the
      // same type, so equal samples would be refused by the unique index. The time is 42 in all
      // three.
      Sample<BaseTimeTraits>::Fill(c, s, i);
      auto rec = c.Save(kCtx);
      EXPECT_TRUE(rec.has_value());
      if (rec) ids.push_back((*rec)->ID);
    }
    // Callers then see only the statements they cause themselves.
    s.log.clear();
    return ids;
  }

  WriteStore s;
};

TEST_F(UpdateTest, UpdateByFilterReturnsTheCount) {
  const std::vector<int64_t> ids = BaseTimes();
  EXPECT_EQ(s.client->BaseTime.Update().Where(basetime::ID(ids[1])).SetUploaded(true).Save(kCtx), 1);
  EXPECT_EQ(s.Rows("SELECT uploaded FROM base_times ORDER BY id"), (Texts{"0", "1", "0"}));
  // An id past the last one selects nothing. For an update by filter that is a count of 0 and no
  // error, unlike update-one, which reports not found.
  EXPECT_EQ(s.client->BaseTime.Update().Where(basetime::ID(ids.back() + 1)).SetUploaded(true).Save(kCtx), 0);
  // Without a predicate all three rows change: 42 + 8 = 50.
  EXPECT_EQ(s.client->BaseTime.Update().AddTime(8).Save(kCtx), 3);
  EXPECT_EQ(s.Rows("SELECT time FROM base_times"), (Texts{"50", "50", "50"}));
  s.log.clear();
  // An empty change set returns 0 although three rows exist: nothing is sent, yet the change set
  // still counts as done.
  auto nothing = s.client->BaseTime.Update();
  EXPECT_EQ(nothing.Save(kCtx), 0);
  EXPECT_TRUE(s.Statements().empty());
  EXPECT_TRUE(nothing.Mutation()->Done());
}

TEST_F(UpdateTest, SelectChoosesTheColumnsReadBack) {
  const int64_t id = BaseTimes().front();
  auto time_only = s.client->BaseTime.UpdateOneID(id).SetUploaded(true).Select("time").Save(kCtx);
  ASSERT_TRUE(time_only.has_value());
  // The id is read although Select did not name it.
  EXPECT_EQ((*time_only)->ID, id);
  EXPECT_EQ((*time_only)->Time, 42);
  EXPECT_EQ((*time_only)->Type.value, "");  // not read
  // This save stored true, but the column was not selected, so the record keeps its default.
  EXPECT_FALSE((*time_only)->Uploaded);
  EXPECT_NE(s.Statements().back().find("SELECT \"base_times\".\"id\", \"base_times\".\"time\" FROM"), std::string::npos);

  // Repeated names collapse into one column, and the id that is read anyway is not added a second
  // time.
  auto twice = s.client->BaseTime.UpdateOneID(id).Select("id", "id").Save(kCtx);
  ASSERT_TRUE(twice.has_value());
  EXPECT_NE(s.Statements().back().find("SELECT \"base_times\".\"id\" FROM"), std::string::npos);

  s.log.clear();
  // Column names are checked before the update starts, so a bad one also keeps the valid
  // SetUploaded from being written.
  auto bad = s.client->BaseTime.UpdateOneID(id).SetUploaded(false).Select("time", "nope").Save(kCtx);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "entity: invalid field \"nope\" for query");
  ASSERT_NE(As<ValidationError>(bad.error()), nullptr);
  EXPECT_EQ(As<ValidationError>(bad.error())->Name, "nope");
  EXPECT_TRUE(s.Statements().empty());

  auto fk = s.client->Sequence.UpdateOneID(s.sequence).Select("measurement_sequences").Save(kCtx);
  ASSERT_TRUE(fk.has_value());
  EXPECT_EQ((*fk)->measurement_sequences, s.measurement);
  // The foreign key column is not among the default columns. The stored value is the same as
  // above, but the record leaves it empty unless Select names it.
  auto plain = s.client->Sequence.UpdateOneID(s.sequence).Save(kCtx);
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE((*plain)->measurement_sequences.has_value());
}

TEST_F(UpdateTest, ChecksRunInOrderBeforeAnyStatement) {
  const int64_t id = BaseTimes().front();
  const Uuid m = s.measurement;
  // One failing save with its exact message. The validation flag tells whether the error is a
  // ValidationError; the cleared-owner errors are not.
  struct Case {
    std::string name;
    std::function<Error()> save;
    std::string error;
    bool validation;
  } cases[] = {
      {"an invalid type and a long description: the description",
       [&] {
         // Both values are invalid and the type is set first, yet the description is reported: the
         // checks follow their own order, not the order of the setters.
         return s.client->Measurement.UpdateOneID(m)
             .SetBaseTimeType(measurement::BaseTimeType{"x"})
             .SetDescription(std::string(65536, 'd'))
             .Exec(kCtx);
       },
       "entity: validator failed for field \"Measurement.description\": value is greater than the required length",
       true},
      {"a tag over the limit",
       [&] { return s.client->Measurement.Update().SetTag(std::string(65536, 't')).Exec(kCtx); },
       "entity: validator failed for field \"Measurement.tag\": value is greater than the required length", true},
      {"an invalid upload method",
       [&] { return s.client->Sequence.UpdateOneID(s.sequence).SetUploadMethod(sequence::UploadMethod{"auto"}).Exec(kCtx); },
       "entity: validator failed for field \"Sequence.upload_method\": sequence: invalid enum value for upload_method field: \"auto\"",
       true},
      {"an owner cleared and set",
       [&] { return s.client->BaseTime.UpdateOneID(id).ClearMeasurement().SetMeasurementID(m).Exec(kCtx); },
       "entity: clearing a required unique edge \"BaseTime.measurement\"", false},
      {"a sequence's owner cleared and set, with a missing id",
       [&] {
         // Built from a bare mutation, because UpdateOneID would supply an id. The error names the
         // edge, so the change set is checked before the id. Setting the owner after clearing it
         // does not undo the clear.
         SequenceUpdateOne u(s.client->config, newSequenceMutation(s.client->config, OpUpdateOne), {});
         return u.ClearMeasurement().SetMeasurementID(m).Exec(kCtx);
       },
       "entity: clearing a required unique edge \"Sequence.measurement\"", false},
      {"a missing id before a bad selection",
       [&] {
         // Both the id and the selection are wrong here; the id is checked before the column names
         // are resolved.
         ChunkUpdateOne u(s.client->config, newChunkMutation(s.client->config, OpUpdateOne), {});
         return u.Select("nope").Exec(kCtx);
       },
       "entity: missing \"Chunk.id\" for update", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error err = c.save();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), c.error);
    EXPECT_EQ(As<ValidationError>(err) != nullptr, c.validation);
  }
  // BaseTimes emptied the log before the first case, so this covers all of them.
  EXPECT_TRUE(s.Statements().empty());

  // A cleared field is not validated.
  EXPECT_FALSE(s.client->Measurement.UpdateOneID(m)
                   .SetCollectionState(measurement::CollectionState{"bad"})
                   .ClearCollectionState()
                   .Exec(kCtx));
}

TEST_F(UpdateTest, OwnerChangesReachTheForeignKey) {
  const std::vector<int64_t> ids = BaseTimes();
  const int64_t id = ids[0];
  // Clearing a required owner: the database refuses NULL, and that is no
  // constraint error.
  Error cleared = s.client->BaseTime.UpdateOneID(id).ClearMeasurement().Exec(kCtx);
  ASSERT_TRUE(cleared);
  // The database's text arrives without the "entity: constraint failed: " prefix that foreign key
  // and unique failures get below.
  EXPECT_EQ(cleared.Message(), "NOT NULL constraint failed: base_times.measurement_basetimes");
  EXPECT_EQ(As<ConstraintError>(cleared), nullptr);
  // The new Uuid names no measurement, so the foreign key check fails.
  Error missing = s.client->BaseTime.UpdateOneID(id).SetMeasurementID(Uuid::New()).Exec(kCtx);
  EXPECT_EQ(missing.Message(), "entity: constraint failed: FOREIGN KEY constraint failed");
  EXPECT_NE(As<ConstraintError>(missing), nullptr);

  const Uuid other = Uuid::New();
  s.AddMeasurement(other);
  // The owner column has to be selected for the returned record to show the move.
  auto moved = s.client->BaseTime.UpdateOneID(id).SetMeasurementID(other).Select("measurement_basetimes").Save(kCtx);
  ASSERT_TRUE(moved.has_value()) << moved.error().Message();
  EXPECT_EQ((*moved)->measurement_basetimes, other);
  // A changed type that the owner already has: the unique index refuses it.
  const int64_t second = ids[2];
  // ids[0] now belongs to the other measurement, so the clash is with ids[1], which still shares
  // its owner with this row.
  Error twice = s.client->BaseTime.UpdateOneID(second).SetType(basetime::Type{"EDGE_RTC"}).Exec(kCtx);
  EXPECT_TRUE(twice.Message().starts_with("entity: constraint failed: UNIQUE constraint failed"));

  // A predicate that does not hold for the row: not found.
  Error filtered =
      s.client->BaseTime.UpdateOneID(second).Where(basetime::ID(second + 1)).SetUploaded(true).Exec(kCtx);
  EXPECT_EQ(filtered.Message(), "entity: base_time not found");
}

// Each combination of entries on one column, written through the builders
// and read from the file.
TEST_F(UpdateTest, OneAssignmentPerColumn) {
  using Apply = std::function<void(SequenceUpdateOne&)>;
  // A numeric set drops earlier increments and clears, so 5 followed by a set to 3 stores 3. An
  // increment after a set is folded into it: 10 + 5 = 15 whatever was stored. After a clear, or on
  // NULL, it counts from zero, so a stored 10 gives 4 and not 14. Repeated increments add up: 10 +
  // 5 - 2 = 13.
  struct Case {
    std::string name;
    std::string stored;  // total_chunk_size before, as SQL
    Apply apply;
    std::string after;
  } cases[] = {
      {"set", "10", [](SequenceUpdateOne& u) { u.SetTotalChunkSize(3); }, "3"},
      {"clear", "10", [](SequenceUpdateOne& u) { u.ClearTotalChunkSize(); }, "NULL"},
      {"set and increment", "NULL", [](SequenceUpdateOne& u) { u.SetTotalChunkSize(10).AddTotalChunkSize(5); }, "15"},
      {"clear and increment", "10", [](SequenceUpdateOne& u) { u.ClearTotalChunkSize().AddTotalChunkSize(4); }, "4"},
      {"increment of NULL", "NULL", [](SequenceUpdateOne& u) { u.AddTotalChunkSize(4); }, "4"},
      {"increments", "10", [](SequenceUpdateOne& u) { u.AddTotalChunkSize(5).AddTotalChunkSize(-2); }, "13"},
      {"a set after an increment", "10", [](SequenceUpdateOne& u) { u.AddTotalChunkSize(5).SetTotalChunkSize(3); }, "3"},
      {"a set after a clear", "10", [](SequenceUpdateOne& u) { u.ClearTotalChunkSize().SetTotalChunkSize(0); }, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the column for each case. The value is spliced in as SQL text so that "NULL" becomes
    // a real NULL.
    s.db.Exec("UPDATE sequences SET total_chunk_size = " + c.stored);
    auto u = s.client->Sequence.UpdateOneID(s.sequence);
    c.apply(u);
    auto rec = u.Save(kCtx);
    ASSERT_TRUE(rec.has_value()) << rec.error().Message();
    EXPECT_EQ(s.Rows("SELECT total_chunk_size FROM sequences"), Texts{c.after});
    // An empty optional is spelled "NULL", so one expected text serves both the table and the
    // returned record.
    EXPECT_EQ((*rec)->TotalChunkSize ? std::to_string(*(*rec)->TotalChunkSize) : "NULL", c.after);
  }

  // A measurement field keeps its clear beside a later set: the set wins.
  s.db.Exec("UPDATE measurements SET name = 'old'");
  // The name is not numeric, so setting it leaves the cleared mark in place, and both entries
  // reach the write step.
  auto named = s.client->Measurement.UpdateOneID(s.measurement).ClearName().SetName("x");
  EXPECT_TRUE(named.Mutation()->NameCleared());
  ASSERT_TRUE(named.Save(kCtx).has_value());
  EXPECT_EQ(s.Rows("SELECT name FROM measurements"), Texts{"x"});
  // In the opposite order the clear removes the pending value, so NULL is stored.
  ASSERT_TRUE(s.client->Measurement.UpdateOneID(s.measurement).SetName("y").ClearName().Save(kCtx).has_value());
  EXPECT_EQ(s.Rows("SELECT name FROM measurements"), Texts{"NULL"});
}

TEST_F(UpdateTest, IncrementsWrapInTheColumnsWidth) {
  constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();
  constexpr int64_t kMaxI64 = std::numeric_limits<int64_t>::max();
  using Apply = std::function<void(SequenceUpdateOne&)>;
  // Sums wrap at the column's width: 4294967295 + 2 is 1 modulo 2^32. The pending increment is
  // itself a signed 32-bit number, so 2147483647 + 1 becomes -2147483648, which added to 0 gives
  // 2147483648 as a uint32. SQLite integers are signed 64-bit, so a uint64 above the signed
  // maximum is stored as the negative number with the same bits: 2^63 reads as
  // -9223372036854775808.
  struct Case {
    std::string name;
    sqlrt::Args stored;  // total_data_points, total_chunk_size before
    Apply apply;
    std::string after;  // total_data_points|total_chunk_size
  } cases[] = {
      {"uint32 over the top", {int64_t{4294967295}, int64_t{0}}, [](SequenceUpdateOne& u) { u.AddTotalDataPoints(1); },
       "0|0"},
      {"uint32 below zero", {int64_t{0}, int64_t{0}}, [](SequenceUpdateOne& u) { u.AddTotalDataPoints(-1); },
       "4294967295|0"},
      {"uint32 set and increment", {int64_t{0}, int64_t{0}},
       [](SequenceUpdateOne& u) { u.SetTotalDataPoints(4294967295u).AddTotalDataPoints(2); }, "1|0"},
      {"uint32 pending increments wrap at 32 bits", {int64_t{0}, int64_t{0}},
       [](SequenceUpdateOne& u) { u.AddTotalDataPoints(std::numeric_limits<int32_t>::max()).AddTotalDataPoints(1); },
       "2147483648|0"},
      {"uint64 over the top", {int64_t{0}, kMax64}, [](SequenceUpdateOne& u) { u.AddTotalChunkSize(1); }, "0|0"},
      {"uint64 across the signed limit", {int64_t{0}, kMaxI64}, [](SequenceUpdateOne& u) { u.AddTotalChunkSize(1); },
       "0|-9223372036854775808"},
      {"uint64 back across it", {int64_t{0}, std::numeric_limits<int64_t>::min()},
       [](SequenceUpdateOne& u) { u.AddTotalChunkSize(-1); }, "0|9223372036854775807"},
      {"uint64 set and increment", {int64_t{0}, int64_t{0}},
       [](SequenceUpdateOne& u) { u.SetTotalChunkSize(kMax64).AddTotalChunkSize(2); }, "0|1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.db.Exec("UPDATE sequences SET total_data_points = ?, total_chunk_size = ?", c.stored);
    auto u = s.client->Sequence.UpdateOneID(s.sequence);
    c.apply(u);
    ASSERT_TRUE(u.Save(kCtx).has_value());
    EXPECT_EQ(s.Rows("SELECT total_data_points, total_chunk_size FROM sequences"), Texts{c.after});
    // SQLite turns an integer sum that overflows into a floating-point value, so the storage type
    // is checked as well as the number.
    EXPECT_EQ(s.Rows("SELECT typeof(total_data_points), typeof(total_chunk_size) FROM sequences"),
              Texts{"integer|integer"});
  }
  auto rec = s.client->Sequence.Get(kCtx, s.sequence);
  ASSERT_TRUE(rec.has_value());
  // The last case left 0 and 1 in the row.
  EXPECT_EQ((*rec)->TotalChunkSize, uint64_t{1});

  // A signed 64-bit field wraps the same way.
  const int64_t id = BaseTimes().front();
  s.db.Exec("UPDATE base_times SET time = ?", {kMaxI64});
  auto bt = s.client->BaseTime.UpdateOneID(id).AddTime(1).Save(kCtx);
  ASSERT_TRUE(bt.has_value());
  // The maximum plus one wraps to the minimum.
  EXPECT_EQ((*bt)->Time, std::numeric_limits<int64_t>::min());
}

TEST_F(UpdateTest, UpdateOfARecord) {
  const std::vector<int64_t> ids = BaseTimes();
  auto rec = s.client->BaseTime.Get(kCtx, ids[0]);
  ASSERT_TRUE(rec.has_value());
  auto updated = (*rec)->Update().SetUploaded(true).Save(kCtx);
  ASSERT_TRUE(updated.has_value());
  EXPECT_TRUE((*updated)->Uploaded);

  // The id is the record's when the builder saves.
  auto u = s.client->BaseTime.UpdateOne(*rec).SetTime(7);
  (*rec)->ID = ids[2];
  // The builder holds the record and reads its id only now, so the row of ids[2] gets the 7 and
  // the row of ids[0] stays at 42.
  ASSERT_TRUE(u.Save(kCtx).has_value());
  EXPECT_EQ(s.Rows("SELECT id, time FROM base_times ORDER BY id"),
            (Texts{fmt::format("{}|42", ids[0]), fmt::format("{}|42", ids[1]), fmt::format("{}|7", ids[2])}));
  // The stored row already has 7, so 42 can come only from the record.
  EXPECT_EQ(u.Mutation()->OldTime(kCtx), 42);  // the record itself, never read
}

TEST_F(UpdateTest, NothingEscapesAFailedOrRolledBackWrite) {
  BaseTimes();
  // The four tables as text, ordered by id so that two dumps can be compared directly.
  auto dump = [&] {
    Texts all;
    for (std::string_view t : {"measurements", "base_times", "sequences", "chunks"}) {
      for (std::string& r : s.Rows(fmt::format("SELECT * FROM \"{}\" ORDER BY id", t))) all.push_back(std::move(r));
    }
    return all;
  };
  // Adds a chunk so that all four tables have a row in the dump.
  ASSERT_FALSE(s.client->Chunk.Create().SetChunk(sqlrt::Bytes("c")).SetSequenceID(s.sequence).Exec(kCtx));
  const Texts before = dump();

  auto tx = s.client->Tx(kCtx);
  ASSERT_TRUE(tx.has_value());
  auto c = (*tx)->BaseTime.Create();
  // BaseTimes used indexes 0 to 2; another index avoids the unique index on the type.
  Sample<BaseTimeTraits>::Fill(c, s, 4);
  ASSERT_TRUE(c.Save(kCtx).has_value());
  ASSERT_TRUE((*tx)->Measurement.UpdateOneID(s.measurement).SetEnded(true).Save(kCtx).has_value());
  // Three rows from BaseTimes and the one just created: statements in the transaction see its own
  // uncommitted writes.
  EXPECT_EQ((*tx)->BaseTime.Update().SetUploaded(true).Save(kCtx), 4);
  ASSERT_FALSE((*tx)->Sequence.DeleteOneID(s.sequence).Exec(kCtx));
  ASSERT_FALSE((*tx)->Rollback());
  EXPECT_EQ(dump(), before);

  // An update-one whose read-back fails leaves its row as it was.
  s.db.Exec("UPDATE measurements SET edge_uuid = 'bad'");
  // The UPDATE itself can succeed; reading back the malformed edge_uuid fails. Both run in one
  // transaction, so the change to ended is undone with it.
  auto broken = s.client->Measurement.UpdateOneID(s.measurement).SetEnded(true).Save(kCtx);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().Message().find("Scan error"), std::string::npos);
  EXPECT_EQ(s.Rows("SELECT ended FROM measurements"), Texts{"0"});
}

}  // namespace
}  // namespace vantrel::entity

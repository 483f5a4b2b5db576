/*
 * Checks that a change set records exactly what its setters, adds, clears and resets ask for, and
 * that the Old operations and IDs read the database no more than they must. The first group works
 * on bare change sets with an empty configuration and compares their state and error texts, once
 * generically for each entity's descriptor and then for single rules by hand. The OldValueTest
 * group runs against a store that logs its statements, so a test can clear the log after its setup
 * and count what follows. The last test checks that work started from a change set joins that
 * change set's transaction.
 */
#include "pkg/entity/change_set.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/entity/errors.h"
#include "pkg/entity/measurement/where.h"
#include "pkg/entity/tx.h"
#include "pkg/entity/write_fixture.h"

namespace vantrel::entity {
namespace {

using testing::kCtx;
using testing::Sample;
using testing::Texts;
using testing::WriteStore;
using Names = std::vector<std::string>;

// Kinds are bits: a single known bit prints its name, and another combination prints as a number,
// so create and update together give Op(3). Is asks whether the receiver is in the given mask,
// which is why OpDeleteOne passes against OpDelete | OpDeleteOne.
TEST(OpTest, TextFormsAndGroups) {
  EXPECT_EQ(OpCreate.String(), "OpCreate");
  EXPECT_EQ(OpUpdate.String(), "OpUpdate");
  EXPECT_EQ(OpUpdateOne.String(), "OpUpdateOne");
  EXPECT_EQ(OpDelete.String(), "OpDelete");
  EXPECT_EQ(OpDeleteOne.String(), "OpDeleteOne");
  EXPECT_EQ((OpCreate | OpUpdate).String(), "Op(3)");
  EXPECT_EQ(Op(0).String(), "Op(0)");
  EXPECT_TRUE(OpDeleteOne.Is(OpDelete | OpDeleteOne));
  EXPECT_FALSE(OpUpdate.Is(OpUpdateOne | OpDeleteOne));
}

// A value of another type than the Value alternative `index`.
Value OtherType(size_t index) { return index == kValueIndex<int32_t> ? Value(int64_t{1}) : Value(int32_t{1}); }

// The fixture holds nothing; it exists to give the typed suite a parameter, the traits of one
// entity per run.
template <class Traits>
class ChangeSetTest : public ::testing::Test {};
TYPED_TEST_SUITE(ChangeSetTest, testing::AllEntities);

// Every field, edge and message of the generic interface, driven by the
// descriptor: a wrong descriptor entry shows up here.
TYPED_TEST(ChangeSetTest, GenericOperationsFollowTheDescriptor) {
  using M = typename TypeParam::Mutation;
  const EntityDescriptor& d = TypeParam::Descriptor();
  const std::string type(d.type_name);
  M m(entity::config{}, OpUpdate);
  EXPECT_EQ(m.Type(), type);
  EXPECT_EQ(MutationTypeName(m), "*entity." + type + "Mutation");
  EXPECT_FALSE(m.ID());
  EXPECT_TRUE(m.Fields().empty() && m.ClearedFields().empty() && m.AddedFields().empty());
  EXPECT_TRUE(m.AddedEdges().empty() && m.RemovedEdges().empty() && m.ClearedEdges().empty());

  // Each refusal names the kind of thing that was looked up: a clear wants a nullable field, an
  // add a numeric one, ClearEdge a unique edge, while set, reset and Old accept any field.
  EXPECT_EQ(m.SetField("nope", Value(true)).Message(), "unknown " + type + " field nope");
  EXPECT_EQ(m.ResetField("nope").Message(), "unknown " + type + " field nope");
  EXPECT_EQ(m.OldField(kCtx, "nope").error().Message(), "unknown " + type + " field nope");
  EXPECT_EQ(m.ClearField("nope").Message(), "unknown " + type + " nullable field nope");
  EXPECT_EQ(m.AddField("nope", Value(int64_t{1})).Message(), "unknown " + type + " numeric field nope");
  EXPECT_EQ(m.ClearEdge("nope").Message(), "unknown " + type + " unique edge nope");
  EXPECT_EQ(m.ResetEdge("nope").Message(), "unknown " + type + " edge nope");
  // Reading an unknown name is no error: the pair holds an empty Value and false.
  EXPECT_EQ(m.Field("nope"), std::make_pair(Value(), false));
  EXPECT_EQ(m.AddedField("nope"), std::make_pair(Value(), false));

  Names set, cleared, added;
  for (const FieldDescriptor& f : d.fields) {
    const std::string col(f.column);
    SCOPED_TRACE(col);
    const Value wrong = OtherType(f.value_index);
    EXPECT_EQ(m.SetField(col, wrong).Message(), "unexpected type " + TypeName(wrong) + " for field " + col);
    // The refused set stored nothing. An unset field reads as the zero value of its own type, and
    // only the false tells it from a field that was set to zero.
    EXPECT_EQ(m.Field(col), std::make_pair(ZeroValue(f.value_index), false));
    // An Error is true when it holds a failure, so ASSERT_FALSE asserts success here and below.
    ASSERT_FALSE(m.SetField(col, ZeroValue(f.value_index)));
    EXPECT_EQ(m.Field(col), std::make_pair(ZeroValue(f.value_index), true));
    set.push_back(col);
    if (f.nullable) {
      ASSERT_FALSE(m.ClearField(col));
      cleared.push_back(col);
    } else {
      EXPECT_EQ(m.ClearField(col).Message(), "unknown " + type + " nullable field " + col);
    }
    // The increment has its own type index because it may differ from the field's type: an
    // unsigned total takes a signed delta.
    if (f.add_index != kNoValueIndex) {
      const Value wrong_add = OtherType(f.add_index);
      EXPECT_EQ(m.AddField(col, wrong_add).Message(), "unexpected type " + TypeName(wrong_add) + " for field " + col);
      EXPECT_EQ(m.AddedField(col), std::make_pair(ZeroValue(f.add_index), false));
      // An increment of zero still counts as pending. On a nullable field it follows the clear
      // above; on the others it follows the set, whose value it leaves in place.
      ASSERT_FALSE(m.AddField(col, ZeroValue(f.add_index)));
      added.push_back(col);
    } else {
      EXPECT_EQ(m.AddField(col, Value(int64_t{1})).Message(), "unknown " + type + " numeric field " + col);
    }
  }
  // A clear drops the value; the field names come in field order.
  Names still_set;
  // What stays set is exactly the fields that could not be cleared, kept in descriptor order so
  // that the lists compare directly.
  for (const std::string& c : set) {
    if (std::find(cleared.begin(), cleared.end(), c) == cleared.end()) still_set.push_back(c);
  }
  EXPECT_EQ(m.Fields(), still_set);
  EXPECT_EQ(m.ClearedFields(), cleared);
  EXPECT_EQ(m.AddedFields(), added);  // an increment after a clear stays
  // One reset per field drops the value, the increment and the cleared mark together, so all three
  // lists end empty.
  for (const FieldDescriptor& f : d.fields) ASSERT_FALSE(m.ResetField(std::string(f.column)));
  EXPECT_TRUE(m.Fields().empty() && m.ClearedFields().empty() && m.AddedFields().empty());

  for (const EdgeDescriptor& e : d.edges) {
    const std::string name(e.name);
    SCOPED_TRACE(name);
    // The generic ClearEdge takes only edges to one row; an edge to many rows is refused and its
    // flag stays down. ResetEdge accepts both kinds.
    if (e.unique) {
      ASSERT_FALSE(m.ClearEdge(name));
      EXPECT_TRUE(m.EdgeCleared(name));
    } else {
      EXPECT_EQ(m.ClearEdge(name).Message(), "unknown " + type + " unique edge " + name);
      EXPECT_FALSE(m.EdgeCleared(name));
    }
    ASSERT_FALSE(m.ResetEdge(name));
    EXPECT_FALSE(m.EdgeCleared(name));
  }
}

// Order matters: a set after a clear keeps the cleared mark, so name ends up both set and cleared,
// while a clear after a set leaves tag with the mark alone.
TEST(MeasurementMutationTest, SetClearAndResetOfANullableField) {
  MeasurementMutation m(config{}, OpUpdate);
  m.ClearName();
  m.SetName("x");
  EXPECT_EQ(m.Name(), "x");
  EXPECT_TRUE(m.NameCleared());
  EXPECT_EQ(m.Fields(), Names{"name"});
  EXPECT_EQ(m.ClearedFields(), Names{"name"});
  m.SetTag("t");
  m.ClearTag();  // a clear after a set drops the value
  EXPECT_FALSE(m.Tag());
  EXPECT_EQ(m.ClearedFields(), (Names{"name", "tag"}));
  // The reset takes away value and mark of name but leaves the other field, tag, untouched.
  ASSERT_FALSE(m.ResetField("name"));
  EXPECT_FALSE(m.Name());
  EXPECT_FALSE(m.NameCleared());
  EXPECT_EQ(m.ClearedFields(), Names{"tag"});

  // Enumerations take only their own type; the flag stored in
  // base_time_type_uploaded answers to its column's name.
  EXPECT_EQ(m.SetField("base_time_type", Value(std::string("GPS"))).Message(),
            "unexpected type string for field base_time_type");
  // The refused string left the enumeration unset.
  EXPECT_FALSE(m.BaseTimeType());
  ASSERT_FALSE(m.SetField("base_time_type", Value(measurement::BaseTimeType{"GPS"})));
  EXPECT_EQ(m.BaseTimeType(), measurement::BaseTimeType{"GPS"});
  ASSERT_FALSE(m.SetField("base_time_type_uploaded", Value(true)));
  EXPECT_EQ(m.NameAndDescriptionUploaded(), true);
  // A field that was never set gives the zero id and false, not an error.
  EXPECT_EQ(m.Field("edge_uuid"), std::make_pair(Value(Uuid()), false));
}

// Added ids, removed ids and the cleared flag of an edge to many rows are separate states, and
// only a reset drops all of them.
TEST(MeasurementMutationTest, EdgesToManyRows) {
  MeasurementMutation m(config{}, OpUpdate);
  // Even an empty list counts as an add: the edge is reported as added although it holds no ids.
  m.AddBasetimeIDs({});
  EXPECT_EQ(m.AddedEdges(), Names{"basetimes"});
  EXPECT_TRUE(m.AddedIDs("basetimes").empty());
  m.AddBasetimeIDs({7, 8});
  // Removing 7 also takes it out of the added ids, so {7, 8} shrinks to {8} and 7 moves to the
  // removed ones.
  m.RemoveBasetimeIDs({7});
  EXPECT_EQ(m.BasetimesIDs(), std::vector<int64_t>{8});
  EXPECT_EQ(m.RemovedBasetimesIDs(), std::vector<int64_t>{7});
  m.AddBasetimeIDs({7});  // an add leaves the removed set as it is
  // Ids come back in ascending order, because they are held in a std::set, not in the order of the
  // calls.
  EXPECT_EQ(m.BasetimesIDs(), (std::vector<int64_t>{7, 8}));
  EXPECT_EQ(m.RemovedIDs("basetimes"), std::vector<Value>{Value(int64_t{7})});
  EXPECT_EQ(m.RemovedEdges(), Names{"basetimes"});
  m.ClearBasetimes();
  EXPECT_TRUE(m.BasetimesCleared());
  // The clear raises the flag only; the two pending ids 7 and 8 stay.
  EXPECT_EQ(m.BasetimesIDs().size(), 2u);
  EXPECT_EQ(m.ClearedEdges(), Names{"basetimes"});
  m.ResetBasetimes();
  EXPECT_FALSE(m.BasetimesCleared());
  EXPECT_TRUE(m.BasetimesIDs().empty() && m.RemovedBasetimesIDs().empty() && m.AddedEdges().empty());

  const Uuid s = Uuid::New();
  m.AddSequenceIDs({s, s});  // held once
  EXPECT_EQ(m.AddedIDs("sequences"), std::vector<Value>{Value(s)});
}

// The target id and the cleared flag are independent, so one change set can report the edge as
// both cleared and added.
TEST(BaseTimeMutationTest, EdgeToOneRowKeepsItsIdWhenCleared) {
  BaseTimeMutation m(config{}, OpUpdate);
  const Uuid id = Uuid::New();
  m.SetMeasurementID(id);
  m.ClearMeasurement();
  EXPECT_TRUE(m.MeasurementCleared());
  EXPECT_EQ(m.MeasurementID(), id);
  EXPECT_EQ(m.MeasurementIDs(), std::vector<Uuid>{id});
  EXPECT_EQ(m.AddedEdges(), Names{"measurement"});
  EXPECT_EQ(m.ClearedEdges(), Names{"measurement"});
  // Removed ids belong to edges to many rows; clearing an edge to one row does not list it here.
  EXPECT_TRUE(m.RemovedEdges().empty());
  m.ResetMeasurement();
  EXPECT_FALSE(m.MeasurementID());
  EXPECT_FALSE(m.MeasurementCleared());
}

TEST(SequenceMutationTest, IncrementsWrapInTheirWidth) {
  SequenceMutation m(config{}, OpUpdate);
  m.AddTotalDataPoints(5);
  m.AddTotalDataPoints(-2);
  // Increments add up, 5 - 2 = 3, and do not make up a value for the field.
  EXPECT_EQ(m.AddedTotalDataPoints(), 3);
  EXPECT_FALSE(m.TotalDataPoints());
  m.SetTotalDataPoints(10);
  EXPECT_EQ(m.TotalDataPoints(), 10u);
  // Setting a value replaces the pending increment: the 3 is gone, not added to the 10.
  EXPECT_FALSE(m.AddedTotalDataPoints());

  m.AddExpectedFinalSequenceNumber(std::numeric_limits<int32_t>::max());
  m.AddExpectedFinalSequenceNumber(1);
  // The sum wraps in 32 bits: 2147483647 + 1 gives -2147483648.
  EXPECT_EQ(m.AddedExpectedFinalSequenceNumber(), std::numeric_limits<int32_t>::min());
  m.AddTotalChunkCount(std::numeric_limits<int64_t>::max());
  // The typed and the generic add share one pending increment, so this 1 pushes the largest int64
  // over to the smallest.
  ASSERT_FALSE(m.AddField("total_chunk_count", Value(int64_t{1})));
  EXPECT_EQ(m.AddedField("total_chunk_count"), std::make_pair(Value(std::numeric_limits<int64_t>::min()), true));
  EXPECT_EQ(m.AddField("total_data_points", Value(int64_t{1})).Message(),
            "unexpected type int64 for field total_data_points");

  // Set, add and clear on a nullable total.
  m.SetTotalChunkSize(10);
  // An add after a set keeps both, value 10 and increment 1; they are not folded into 11.
  m.AddTotalChunkSize(1);
  EXPECT_EQ(m.TotalChunkSize(), 10u);
  EXPECT_EQ(m.AddedTotalChunkSize(), 1);
  m.ClearTotalChunkSize();
  EXPECT_FALSE(m.TotalChunkSize());
  EXPECT_FALSE(m.AddedTotalChunkSize());
  EXPECT_TRUE(m.TotalChunkSizeCleared());
  m.AddTotalChunkSize(4);  // a clear and an increment at once
  EXPECT_EQ(m.AddedTotalChunkSize(), 4);
  EXPECT_EQ(m.ClearedFields(), Names{"total_chunk_size"});
  // Names follow the descriptor, not the calls: total_chunk_count got its increment before
  // total_chunk_size, yet comes last. The set above took total_data_points off the list.
  EXPECT_EQ(m.AddedFields(), (Names{"expected_final_sequence_number", "total_chunk_size", "total_chunk_count"}));
  // A sequence has many chunks, so its edge is not unique and the generic clear refuses it.
  EXPECT_EQ(m.ClearEdge("chunks").Message(), "unknown Sequence unique edge chunks");
  EXPECT_EQ(m.ClearField("total_data_points").Message(), "unknown Sequence nullable field total_data_points");

  BaseTimeMutation b(config{}, OpUpdate);
  b.AddTime(3);
  ASSERT_FALSE(b.SetField("time", Value(int64_t{9})));  // a set drops the increment
  EXPECT_FALSE(b.AddedTime());
  EXPECT_EQ(b.Time(), 9);
}

// Each test gets a fresh store, whose statement log shows how often an Old operation reached the
// database.
class OldValueTest : public ::testing::Test {
 protected:
  // A measurement row with name "stored".
  Uuid Stored() {
    const Uuid id = Uuid::New();
    s.db.Exec("INSERT INTO measurements (id, edge_uuid, name, base_time_type, base_time_type_uploaded) "
              "VALUES (?, ?, 'stored', 'GPS', 0)",
              {id, id});
    // Drops the INSERT from the log, so that Reads counts only what the test itself causes.
    s.log.clear();
    return id;
  }
  // Counts every logged statement, writes included, not just SELECTs.
  size_t Reads() const { return s.Statements().size(); }

  WriteStore s;
};

// The kind is checked before the id: the create change set lacks an id too, but its error speaks
// of the kind. Both checks come before any load, hence no reads at the end.
TEST_F(OldValueTest, ChecksKindAndId) {
  MeasurementMutation create(s.client->config, OpCreate);
  EXPECT_EQ(create.OldName(kCtx).error().Message(), "OldName is only allowed on UpdateOne operations");
  MeasurementMutation no_id(s.client->config, OpUpdateOne);
  EXPECT_EQ(no_id.OldName(kCtx).error().Message(), "OldName requires an ID field in the mutation");
  SequenceMutation seq(s.client->config, OpUpdate);
  EXPECT_EQ(seq.OldTotalChunkSize(kCtx).error().Message(),
            "OldTotalChunkSize is only allowed on UpdateOne operations");
  EXPECT_EQ(Reads(), 0u);
}

TEST_F(OldValueTest, TheLoaderByIdReadsOnceAndKeepsItsResult) {
  const Uuid id = Stored();
  auto u = s.client->Measurement.UpdateOneID(id).SetName("new");
  auto m = u.Mutation();
  EXPECT_EQ(m->OldName(kCtx), "stored");
  // A second field is answered from the row already loaded, so two Old calls make one read.
  EXPECT_EQ(m->OldField(kCtx, "base_time_type"), Value(measurement::BaseTimeType{"GPS"}));
  EXPECT_EQ(Reads(), 1u);
  ASSERT_TRUE(u.Save(kCtx).has_value());
  EXPECT_EQ(m->OldName(kCtx), "stored");  // loaded before the save: still given

  // Loaded first after the save: refused, and refused again.
  auto late = s.client->Measurement.UpdateOneID(id).SetName("newer");
  // Saving before any Old call leaves the loader with nothing kept, and a finished change set may
  // no longer query.
  ASSERT_TRUE(late.Save(kCtx).has_value());
  s.log.clear();
  auto err = late.Mutation()->OldName(kCtx);
  // A Result is true on success, the reverse of an Error, so this asserts the failure.
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message(), "querying old value for OldName: querying old values post mutation is not allowed");
  EXPECT_TRUE(late.Mutation()->OldTag(kCtx).error().Message().ends_with("post mutation is not allowed"));
  EXPECT_EQ(Reads(), 0u);

  // A missing row: the not-found error, wrapped, from the one read.
  auto missing = s.client->Measurement.UpdateOneID(Uuid::New()).Mutation();
  auto first = missing->OldName(kCtx);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().Message(), "querying old value for OldName: entity: measurement not found");
  // The wrapping text does not hide the kind of the error from IsNotFound.
  EXPECT_TRUE(IsNotFound(first.error()));
  EXPECT_FALSE(missing->OldEnded(kCtx));
  // The failure is kept like a row would be: the second Old call fails without a second read.
  EXPECT_EQ(Reads(), 1u);
}

TEST_F(OldValueTest, TheLoaderOfARecordNeverReads) {
  const Uuid id = Stored();
  auto rec = s.client->Measurement.Get(kCtx, id);
  ASSERT_TRUE(rec.has_value());
  // Leaves the Get above out of the count, so only the save's statements remain.
  s.log.clear();
  auto u = s.client->Measurement.UpdateOne(*rec).SetName("new");
  ASSERT_TRUE(u.Save(kCtx).has_value());
  EXPECT_EQ(u.Mutation()->OldName(kCtx), "stored");  // the record, also after the update
  // The id is the record's at the time of the save.
  EXPECT_EQ(s.Statements().size(), 2u);  // the UPDATE and its read-back

  SequenceMutation seq(s.client->config, OpUpdateOne);
  auto stored = s.client->Sequence.Get(kCtx, s.sequence);
  ASSERT_TRUE(stored.has_value());
  // Applying the option gives the change set the record's id and a loader that hands back the
  // record.
  withSequence(*stored)(seq);
  auto total = seq.OldTotalChunkSize(kCtx);  // NULL: absent, no error
  // Two layers: the Result tells whether the load worked, the optional inside whether the column
  // held a value.
  ASSERT_TRUE(total.has_value());
  EXPECT_FALSE(total->has_value());
}

// IDs answers from the held id where it can, and otherwise asks the database for the rows that the
// predicates select.
TEST_F(OldValueTest, IDsOfTheTargetedRows) {
  MeasurementMutation create(s.client->config, OpCreate);
  EXPECT_EQ(create.IDs(kCtx).error().Message(), "IDs is not allowed on OpCreate operations");
  // A delete-one change set that holds its id reads nothing.
  BaseTimeMutation d(s.client->config, OpDeleteOne);
  d.SetIDValue(Value(int64_t{42}));
  EXPECT_EQ(d.IDs(kCtx), std::vector<int64_t>{42});
  EXPECT_EQ(Reads(), 0u);

  const Uuid other = Stored();
  MeasurementMutation all(s.client->config, OpUpdate);
  auto ids = all.IDs(kCtx);
  ASSERT_TRUE(ids.has_value());
  // With no predicates an update targets the whole table: the row the store starts with and the
  // one just added.
  EXPECT_EQ(ids->size(), 2u);
  MeasurementMutation some(s.client->config, OpDelete);
  some.Where(measurement::ID(other));
  EXPECT_EQ(some.IDs(kCtx), std::vector<Uuid>{other});
}

TEST_F(OldValueTest, ClientAndTxOfAChangeSet) {
  MeasurementMutation outside(s.client->config, OpCreate);
  EXPECT_EQ(outside.Tx().error().Message(), "entity: mutation is not running in a transaction");

  auto tx = s.client->Tx(kCtx);
  ASSERT_TRUE(tx.has_value());
  // This builder is never saved; it only supplies a change set that carries the transaction's
  // configuration.
  auto create = (*tx)->BaseTime.Create();
  testing::Sample<BaseTimeTraits>::Fill(create, s);
  auto handle = create.Mutation()->Tx();
  ASSERT_TRUE(handle.has_value());
  // Work through the change set's transaction handle and client joins the
  // transaction: rolled back, nothing stays.
  auto via_handle = (*handle)->BaseTime.Create();
  testing::Sample<BaseTimeTraits>::Fill(via_handle, s, 1);
  ASSERT_TRUE(via_handle.Save(kCtx).has_value());
  auto via_client = create.Mutation()->Client()->BaseTime.Create();
  testing::Sample<BaseTimeTraits>::Fill(via_client, s, 2);
  ASSERT_TRUE(via_client.Save(kCtx).has_value());
  // Rolling back the original handle undoes both saves, which shows that neither ran in a
  // transaction of its own.
  ASSERT_FALSE((*tx)->Rollback());
  EXPECT_EQ(s.Count("base_times"), "0");
}

}  // namespace
}  // namespace vantrel::entity

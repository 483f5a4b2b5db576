/*
 * Tests the create and bulk-create builders against a SQLite store, from defaults and checks to
 * the rows written. The typed tests run over every entity in the fixture's list and let the
 * descriptors choose which fields and edges to set, drop or spoil. The others pin behaviour tied
 * to one entity: the order of checks, ids, constraint errors and batches. Most results are looked
 * at from two sides, the record or error that Save returns and the rows read back by plain SQL.
 * The list of recorded statements shows whether a refused create got as far as the driver.
 */
#include "pkg/entity/create.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pkg/entity/chunk/where.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/write_fixture.h"
#include "platform/sql/errors.h"
#include "platform/sql/sqlite_driver.h"

namespace vantrel::entity {
namespace {

using testing::kCtx;
using testing::Sample;
using testing::Texts;
using testing::WriteStore;

// The text the fixture shows for a stored value.
std::string StoredText(const Value& v) {
  const sqlrt::Arg a = write::ArgOf(v);
  // SQLite has no boolean storage type and keeps 1 or 0, so a bool is spelled as the digit a query
  // reads back.
  if (const auto* b = std::get_if<bool>(&a)) return *b ? "1" : "0";
  return sqlrt::FormatArg(a);
}

// A value of the field's type other than its default.
Value OtherThanDefault(const FieldDescriptor& f) {
  // Starts from the default, so the field must have one; the callers test default_value first.
  Value v = f.default_value();
  std::visit(
      [&f](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          x = !x;
        } else if constexpr (std::is_same_v<T, uint32_t>) {
          // Unsigned addition wraps, so the result differs from the default whatever its value.
          x += 7;
        } else if constexpr (record::IsEnum<T>::value) {
          // Takes the first listed text that differs: with the set A, B and the default A, the
          // result is B.
          for (std::string_view e : f.enum_values) {
            if (e != x.value) {
              x.value = std::string(e);
              break;
            }
          }
        } else {
          // A defaulted field of a type not handled above fails the test here, where it would
          // otherwise be compared with its own default.
          ADD_FAILURE() << "no other value for " << f.name;
        }
      },
      v);
  return v;
}

// The tests of this fixture know an entity only through Traits. The framework makes a new fixture
// for each test and entity, so no rows carry over from one to the next.
template <class Traits>
class CreateTest : public ::testing::Test {
 protected:
  typename Traits::Create Filled(size_t n = 0) {
    auto c = testing::ClientOf<Traits>(*s.client).Create();
    Sample<Traits>::Fill(c, s, n);
    return c;
  }
  Texts Column(std::string_view column, const Value& id) const {
    // Table and column names cannot be bound as parameters and are formatted into the text; the id
    // is bound.
    return s.Rows(fmt::format("SELECT \"{}\" FROM \"{}\" WHERE id = ?", column, Traits::Descriptor().table),
                  {write::ArgOf(id)});
  }

  WriteStore s;
};
TYPED_TEST_SUITE(CreateTest, testing::AllEntities);

// Saves one row with its defaulted fields left unset and one with each of them set to another
// value, then reads both back. Defaults must fill the first and leave the second as it was chosen.
TYPED_TEST(CreateTest, DefaultsFillOnlyTheFieldsLeftUnset) {
  const EntityDescriptor& d = TypeParam::Descriptor();
  auto plain = this->Filled();
  auto rec = plain.Save(kCtx);
  ASSERT_TRUE(rec.has_value()) << rec.error().Message();
  const Value id = write::RecordID<TypeParam>(**rec);
  // Save writes the id back into the change set, so the builder knows it as well as the record.
  EXPECT_EQ(plain.Mutation()->IDValue(), id);
  EXPECT_TRUE(plain.Mutation()->Done());

  auto chosen = this->Filled(1);
  for (const FieldDescriptor& f : d.fields) {
    // Set through the change set by column, because the named setters differ between entities.
    if (f.default_value != nullptr) chosen.Mutation()->SetFieldValue(f.column, OtherThanDefault(f));
  }
  auto rec2 = chosen.Save(kCtx);
  ASSERT_TRUE(rec2.has_value()) << rec2.error().Message();
  const Value id2 = write::RecordID<TypeParam>(**rec2);

  for (size_t i = 0; i < d.fields.size(); ++i) {
    const FieldDescriptor& f = d.fields[i];
    SCOPED_TRACE(f.name);
    if (f.default_value != nullptr) {
      // The default function is called again for the comparison, so this holds only for defaults
      // that give the same value each time.
      EXPECT_EQ(this->Column(f.column, id), Texts{StoredText(f.default_value())});
      EXPECT_EQ(this->Column(f.column, id2), Texts{StoredText(OtherThanDefault(f))});
      EXPECT_EQ(write::RecordField<TypeParam>(Value(*rec2), i), OtherThanDefault(f));  // the record holds it too
    } else if (f.optional) {
      // Relies on Fill leaving such optional fields unset.
      EXPECT_EQ(this->Column(f.column, id), Texts{"NULL"});
    }
  }
}

TYPED_TEST(CreateTest, MissingRequiredFieldsAndEdgesWriteNothing) {
  const EntityDescriptor& d = TypeParam::Descriptor();
  const std::string type(d.type_name);
  // The store starts with owner rows of its own, so the count is compared with its earlier value
  // and not with zero.
  const std::string before = this->s.Count(d.table);
  for (const FieldDescriptor& f : d.fields) {
    // Only a required field without a default can be missing at the check: Save's Defaults step
    // fills the defaulted ones first.
    if (f.optional || f.default_value != nullptr) continue;
    SCOPED_TRACE(f.name);
    auto c = this->Filled();
    // Takes one field away from a builder that would otherwise pass, so the error can come from
    // that field alone.
    c.Mutation()->ResetFieldValue(f.column);
    auto r = c.Save(kCtx);
    ASSERT_FALSE(r);
    const auto* v = As<ValidationError>(r.error());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Name, f.name);
    EXPECT_EQ(r.error().Message(), fmt::format("entity: missing required field \"{}.{}\"", type, f.name));
    // The check returns before the step that marks the change set done.
    EXPECT_FALSE(c.Mutation()->Done());
  }
  for (const EdgeDescriptor& e : d.edges) {
    if (!e.required) continue;
    SCOPED_TRACE(e.name);
    auto c = this->Filled();
    // Clears the edge from a full builder, in the same way as the fields above.
    c.Mutation()->ResetEdgeState(e.name);
    auto r = c.Save(kCtx);
    ASSERT_FALSE(r);
    ASSERT_NE(As<ValidationError>(r.error()), nullptr);
    EXPECT_EQ(As<ValidationError>(r.error())->Name, e.name);
    EXPECT_EQ(r.error().Message(), fmt::format("entity: missing required edge \"{}.{}\"", type, e.name));
  }
  EXPECT_EQ(this->s.Count(d.table), before);
  // Count has already run by now, so this also relies on the fixture keeping its own queries out
  // of the list.
  EXPECT_TRUE(this->s.Statements().empty());
}

TYPED_TEST(CreateTest, EnumValidatorsRefuseTextsOutsideTheirSet) {
  const EntityDescriptor& d = TypeParam::Descriptor();
  for (const FieldDescriptor& f : d.fields) {
    if (f.enum_values.empty()) continue;
    SCOPED_TRACE(f.name);
    // Built from the field's variant index, so the value has the right type and only its text is
    // wrong.
    Value bogus = ZeroValue(f.value_index);
    std::visit(
        [](auto& x) {
          // visit compiles the lambda for every alternative of Value, so the assignment has to be
          // compiled for the enum types alone.
          if constexpr (record::IsEnum<std::decay_t<decltype(x)>>::value) x.value = "gps";
        },
        bogus);
    auto c = this->Filled();
    c.Mutation()->SetFieldValue(f.column, bogus);
    auto r = c.Save(kCtx);
    ASSERT_FALSE(r);
    // Calls the validator directly to get the inner error, which the error from Save must then
    // contain word for word.
    const Error inner = f.validator(bogus);
    // The base time prefix is spelled out because it differs from the descriptor's label; the
    // other entities use their label.
    EXPECT_EQ(inner.Message(), fmt::format("{}: invalid enum value for {} field: \"gps\"",
                                           std::string(d.type_name == "BaseTime" ? "basetime" : d.label), f.name));
    EXPECT_EQ(r.error().Message(),
              fmt::format("entity: validator failed for field \"{}.{}\": {}", d.type_name, f.name, inner.Message()));
    EXPECT_EQ(As<ValidationError>(r.error())->Name, f.name);
    EXPECT_EQ(r.error().Unwrap().Unwrap().Message(), inner.Message());  // the validator's error stays reachable
  }
  EXPECT_TRUE(this->s.Statements().empty());
}

// Some cases break several rules at once, and the error must name the one that is checked first.
// In the first case both the time and the owner are missing, and the time is reported because
// fields come before edges.
TEST(CreateCheckOrderTest, TheFirstFailureInFieldOrderIsReported) {
  WriteStore s;
  struct Case {
    std::string name;
    // Kept as a function so that each create runs inside the loop, under the trace of its case.
    std::function<Error()> save;
    std::string field;
    std::string error;
  } cases[] = {
      {"no time and no owner", [&] { return s.client->BaseTime.Create().SetType(basetime::Type{"GPS"}).Exec(kCtx); },
       "time", "entity: missing required field \"BaseTime.time\""},
      {"a type outside the five",
       [&] {
         // Time and owner are both given, so the type is the only thing wrong here.
         return s.client->BaseTime.Create().SetTime(1).SetType(basetime::Type{"SUNDIAL"}).SetMeasurementID(s.measurement).Exec(kCtx);
       },
       "type", "entity: validator failed for field \"BaseTime.type\": basetime: invalid enum value for type field: \"SUNDIAL\""},
      {"a description over the limit and no base-time type",
       [&] {
         // 65536 characters is one more than the 65535 accepted at the end of this test. The
         // base-time type is missing too, but the description is reported.
         return s.client->Measurement.Create()
             .SetID(Uuid::New())
             .SetEdgeUUID(Uuid::New())
             .SetDescription(std::string(65536, 'd'))
             .SetNameAndDescriptionUploaded(false)
             .Exec(kCtx);
       },
       "description",
       "entity: validator failed for field \"Measurement.description\": value is greater than the required length"},
      {"no edge uuid and no base-time type",
       [&] { return s.client->Measurement.Create().SetID(Uuid::New()).SetNameAndDescriptionUploaded(true).Exec(kCtx); },
       "edge_uuid", "entity: missing required field \"Measurement.edge_uuid\""},
      {"no name-and-description flag",
       [&] {
         return s.client->Measurement.Create()
             .SetID(Uuid::New())
             .SetEdgeUUID(Uuid::New())
             .SetBaseTimeType(measurement::BaseTimeType{"GPS"})
             .Exec(kCtx);
       },
       "name_and_description_uploaded", "entity: missing required field \"Measurement.name_and_description_uploaded\""},
      {"a chunk without bytes", [&] { return s.client->Chunk.Create().Exec(kCtx); }, "chunk",
       "entity: missing required field \"Chunk.chunk\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error err = c.save();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), c.error);
    ASSERT_NE(As<ValidationError>(err), nullptr);
    EXPECT_EQ(As<ValidationError>(err)->Name, c.field);
  }
  // None of the refused creates reached the driver, since Check comes before the insert in the
  // write step.
  EXPECT_TRUE(s.Statements().empty());

  // A description of exactly the limit passes; an empty chunk is a chunk.
  EXPECT_FALSE(s.client->Measurement.Create()
                   .SetID(Uuid::New())
                   .SetEdgeUUID(Uuid::New())
                   .SetDescription(std::string(65535, 'd'))
                   .SetBaseTimeType(measurement::BaseTimeType{"GPS"})
                   .SetNameAndDescriptionUploaded(false)
                   .SetNillableName(std::nullopt)
                   .Exec(kCtx));
  // A value that was set counts as present even with no bytes, unlike the last case above, which
  // never calls SetChunk.
  EXPECT_FALSE(s.client->Chunk.Create().SetChunk(sqlrt::Bytes()).SetSequenceID(s.sequence).Exec(kCtx));
  // The filter picks out the row just written. Its name is NULL because SetNillableName sets
  // nothing when given nullopt.
  EXPECT_EQ(s.Rows("SELECT name IS NULL, length(description) FROM measurements WHERE description IS NOT NULL"),
            Texts{"1|65535"});
  // typeof shows that the empty chunk was stored as a zero-length blob and not as NULL.
  EXPECT_EQ(s.Rows("SELECT typeof(chunk), length(chunk) FROM chunks"), Texts{"blob|0"});
}

// Covers an id given by the database, an integer id set by the caller and a caller's UUID. In each
// case the returned record must carry the id.
TEST(CreateIdsTest, IdsAndTheRecordsFields) {
  WriteStore s;
  auto bt = s.client->BaseTime.Create()
                .SetTime(-5)
                .SetType(basetime::Type{"GPS"})
                .SetNillableUploaded(true)
                .SetMeasurementID(s.measurement)
                .Save(kCtx);
  ASSERT_TRUE(bt.has_value());
  EXPECT_GT((*bt)->ID, 0);
  EXPECT_EQ((*bt)->String(), fmt::format("BaseTime(id={}, time=-5, type=GPS, uploaded=true)", (*bt)->ID));
  // The record gets its foreign key from the edge's target in the change set, without a read from
  // the database.
  EXPECT_EQ((*bt)->measurement_basetimes, s.measurement);
  EXPECT_EQ((*bt)->config.driver, s.client->config.driver);

  auto set = s.client->Chunk.Create().SetID(42).SetChunk(sqlrt::Bytes("x")).SetSequenceID(s.sequence).Save(kCtx);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ((*set)->ID, 42u);
  auto next = s.client->Chunk.Create().SetChunk(sqlrt::Bytes("y")).SetSequenceID(s.sequence).Save(kCtx);
  ASSERT_TRUE(next.has_value());
  // SQLite numbers a new row one above the largest id, so the row after the explicit 42 gets 43.
  EXPECT_EQ((*next)->ID, 43u);
  EXPECT_EQ(s.Rows("SELECT id, sequence_chunks FROM chunks ORDER BY id"),
            (Texts{"42|" + s.sequence.String(), "43|" + s.sequence.String()}));

  // A sequence without totals leaves them NULL; the record keeps them absent.
  const Uuid id = Uuid::New();
  auto seq = s.client->Sequence.Create().SetID(id).SetMeasurementID(s.measurement).Save(kCtx);
  ASSERT_TRUE(seq.has_value());
  EXPECT_EQ((*seq)->ID, id);
  EXPECT_FALSE((*seq)->TotalChunkSize.has_value());
  EXPECT_EQ((*seq)->measurement_sequences, s.measurement);
  // Auto comes from the registered default, as nothing here set the upload method.
  EXPECT_EQ(s.Rows("SELECT upload_method, total_chunk_size, total_chunk_count FROM sequences WHERE id = ?", {id}),
            Texts{"Auto|NULL|NULL"});
}

// A refusal by SQLite must come out as a ConstraintError with the driver's error still reachable
// below it. Uniqueness spans type and owner, so a second GPS base time of the same measurement is
// refused although its time differs.
TEST(CreateConstraintTest, DatabaseRefusalsBecomeConstraintErrors) {
  WriteStore s;
  auto first = s.client->BaseTime.Create().SetTime(1).SetType(basetime::Type{"GPS"}).SetMeasurementID(s.measurement);
  ASSERT_FALSE(first.Exec(kCtx));
  auto again = s.client->BaseTime.Create().SetTime(2).SetType(basetime::Type{"GPS"}).SetMeasurementID(s.measurement);
  Error err = again.Exec(kCtx);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "entity: constraint failed: UNIQUE constraint failed: base_times.type, base_times.measurement_basetimes");
  ASSERT_NE(As<ConstraintError>(err), nullptr);
  EXPECT_NE(As<sqlrt::SqliteError>(err.Unwrap()), nullptr);
  // The insert's error returns before the change set is given an id or marked done.
  EXPECT_FALSE(again.Mutation()->Done());

  // The new UUID belongs to no stored sequence, so the foreign key cannot be met.
  Error orphan = s.client->Chunk.Create().SetChunk(sqlrt::Bytes("x")).SetSequenceID(Uuid::New()).Exec(kCtx);
  EXPECT_EQ(orphan.Message(), "entity: constraint failed: FOREIGN KEY constraint failed");
  EXPECT_NE(As<ConstraintError>(orphan), nullptr);
  EXPECT_EQ(s.Count("base_times"), "1");
  EXPECT_EQ(s.Count("chunks"), "0");
}

// Makes chunk builders for the batches. Without arguments a builder has no id and belongs to the
// store's sequence; a test passes an id to fix it, or an unknown owner to make the database refuse
// the row.
class BulkTest : public ::testing::Test {
 protected:
  ChunkCreate Chunk(std::optional<uint64_t> id = std::nullopt, std::optional<Uuid> owner = std::nullopt) {
    auto c = s.client->Chunk.Create().SetChunk(sqlrt::Bytes("c")).SetSequenceID(owner.value_or(s.sequence));
    if (id) c.SetID(*id);
    return c;
  }

  WriteStore s;
};

TEST_F(BulkTest, OneStatementForTheBatchAndTheIdsInOrder) {
  // With no builders the save returns an empty list before it reaches the batch insert.
  auto empty = s.client->Chunk.CreateBulk({}).Save(kCtx);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(s.Statements().empty());

  const auto* driver = dynamic_cast<const sqlrt::SqliteDriver*>(s.db.Shared().get());
  ASSERT_NE(driver, nullptr);
  // Prepares are counted from this point, so whatever the setup prepared does not matter.
  const sqlrt::SqliteStats before = driver->Stats();
  std::vector<ChunkCreate> builders;
  for (int i = 0; i < 1000; ++i) builders.push_back(Chunk());
  auto records = s.client->Chunk.CreateBulk(builders).Save(kCtx);
  ASSERT_TRUE(records.has_value()) << records.error().Message();
  EXPECT_EQ(s.Statements().size(), 1u);
  EXPECT_EQ(driver->Stats().prepares - before.prepares, 1);
  // The next batch of the same size finds its statement prepared.
  std::vector<ChunkCreate> again;
  for (int i = 0; i < 1000; ++i) again.push_back(Chunk());
  ASSERT_TRUE(s.client->Chunk.CreateBulk(again).Save(kCtx).has_value());
  EXPECT_EQ(driver->Stats().prepares - before.prepares, 1);
  ASSERT_EQ(records->size(), 1000u);
  for (size_t i = 0; i < records->size(); ++i) {
    // The table held no chunks before, so the record at index i has id i + 1.
    EXPECT_EQ((*records)[i]->ID, i + 1);
    // The bulk builder works on copies of these builders, but the copies share their change sets,
    // so the ids show up here too.
    EXPECT_EQ(builders[i].Mutation()->ID(), i + 1);
  }
  // Removes the second batch, ids 1001 to 2000. The 1000 rows left and the three added below make
  // the 1003 counted at the end.
  EXPECT_EQ(s.client->Chunk.Delete().Where(chunk::IDGT(1000)).Exec(kCtx), 1000);

  // A row with its own id keeps it; the others get the database's.
  auto mixed = s.client->Chunk.CreateBulk({Chunk(), Chunk(5000), Chunk()}).Save(kCtx);
  ASSERT_TRUE(mixed.has_value()) << mixed.error().Message();
  // An id set on the builder is already in the record, and after the batch only records whose id
  // is still zero take the reported one.
  EXPECT_EQ((*mixed)[1]->ID, 5000u);
  EXPECT_NE((*mixed)[0]->ID, 0u);
  EXPECT_NE((*mixed)[2]->ID, 0u);
  EXPECT_EQ(s.Count("chunks"), "1003");
}

TEST_F(BulkTest, AFailureAnywhereWritesNoRow) {
  // A check failure of the third builder: nothing runs.
  std::vector<ChunkCreate> checked{Chunk(), Chunk(), s.client->Chunk.Create().SetChunk(sqlrt::Bytes("x"))};
  // All builders are checked before the batch is written, so the missing owner of the third stops
  // the first two as well.
  auto r = s.client->Chunk.CreateBulk(checked).Save(kCtx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "entity: missing required edge \"Chunk.sequence\"");
  EXPECT_TRUE(s.Statements().empty());
  // This builder passed its own check, but change sets are marked done only after the whole batch
  // is in.
  EXPECT_FALSE(checked[0].Mutation()->Done());

  // A refusal of the database in the second statement of a batch that
  // needs two: the first statement's rows go too.
  std::vector<ChunkCreate> big;
  // Only the last of the 20000 rows has an unknown owner, so the refusal comes after the earlier
  // rows were sent.
  for (int i = 0; i < 20000; ++i) big.push_back(Chunk(std::nullopt, i == 19999 ? Uuid::New() : s.sequence));
  auto refused = s.client->Chunk.CreateBulk(big).Save(kCtx);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "entity: constraint failed: FOREIGN KEY constraint failed");
  EXPECT_EQ(s.Count("chunks"), "0");
  // Swaps the bad builder for a good one and saves the other 19999 again; the failed save put no
  // ids on their change sets.
  big.pop_back();
  big.push_back(Chunk());
  auto written = s.client->Chunk.CreateBulk(big).Save(kCtx);
  ASSERT_TRUE(written.has_value()) << written.error().Message();
  EXPECT_EQ(s.Count("chunks"), "20000");
  // The refused batch used up no ids, so the last of the 20000 rows gets id 20000.
  EXPECT_EQ(written->back()->ID, 20000u);
}

TEST_F(BulkTest, MapCreateBulkMakesOneBuilderPerElement) {
  // The times are unsorted, so the checks below can tell list order from order by value.
  const std::vector<int64_t> times{30, 10, 20};
  std::vector<size_t> seen;
  auto bulk = s.client->BaseTime.MapCreateBulk(times, [&](BaseTimeCreate& c, size_t i) {
    seen.push_back(i);
    Sample<BaseTimeTraits>::Fill(c, s, i);
    // Set after Fill, so the element's time replaces the sample's.
    c.SetTime(times[i]);
  });
  // The callback has already run for each element, in index order, before Save is called.
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2}));
  auto records = bulk.Save(kCtx);
  ASSERT_TRUE(records.has_value()) << records.error().Message();
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[0]->Time, 30);
  EXPECT_EQ((*records)[2]->Time, 20);
  EXPECT_TRUE(s.client->BaseTime.MapCreateBulk(std::vector<int>{}, [](BaseTimeCreate&, size_t) {}).Builders().empty());

  // Passes a value that is not a usable list. The error is kept in the bulk builder and comes out
  // of Save, and the callback fails the test if it is called at all.
  auto no_list = [&](const auto& value) {
    auto r = s.client->Sequence.MapCreateBulk(value, [](SequenceCreate&, size_t) { ADD_FAILURE(); }).Save(kCtx);
    return r ? std::string() : r.error().Message();
  };
  EXPECT_EQ(no_list(std::make_shared<Sequence>()),
            "calling to SequenceClient.MapCreateBulk with wrong type *entity.Sequence, need slice");
  EXPECT_EQ(no_list(7), "calling to SequenceClient.MapCreateBulk with wrong type int, need slice");
  EXPECT_EQ(no_list(nullptr), "calling to SequenceClient.MapCreateBulk with wrong type <nil>, need slice");
  // Compares only the start, because the rest of the printed type name depends on the compiler.
  EXPECT_TRUE(no_list(std::array<int, 2>{}).starts_with("calling to SequenceClient.MapCreateBulk with wrong type std::array<int, 2"));
  // The one sequence is the store's own, so the refused calls added none.
  EXPECT_EQ(s.Count("sequences"), "1");
}

}  // namespace
}  // namespace vantrel::entity

/*
 * Drives the generic record code through four entities, with column names and holders fed by hand
 * the way a row fetch would deliver them. Typed tests state what holds for each entity; the others
 * pin NULL handling, integer narrowing, error texts, the text form and the edge accessors. The
 * store test then goes through SQLite: it creates the schema, inserts rows with plain SQL and
 * reads them back with QueryNodes, so descriptors, holders and assignment have to agree. String()
 * leaves out the foreign key, so tests check that member on its own.
 */
#include "pkg/entity/record.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/entity/basetime_record.h"
#include "pkg/entity/chunk_record.h"
#include "pkg/entity/measurement_record.h"
#include "pkg/entity/migrate/schema.h"
#include "pkg/entity/sequence_record.h"
#include "platform/sql/graph.h"
#include "tests/support/sqlite_test_db.h"

namespace vantrel::entity {
namespace {

using sqlrt::BytesHolder;
using sqlrt::NullBool;
using sqlrt::NullInt64;
using sqlrt::NullString;
using sqlrt::NullUuid;
using sqlrt::ScanHolder;
using sqlrt::UuidHolder;

const Uuid kId = *Uuid::Parse("3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f");
const Uuid kOwner = *Uuid::Parse("00000000-0000-4000-8000-000000000001");

// The iterators point to string_views, which do not convert implicitly to std::string, so the
// braces pick the vector's range constructor and each name becomes one element.
std::vector<std::string> Columns(std::initializer_list<std::string_view> names) { return {names.begin(), names.end()}; }

template <class Traits>
class RecordTest : public ::testing::Test {};
using AllEntities = ::testing::Types<BaseTimeTraits, ChunkTraits, MeasurementTraits, SequenceTraits>;
// Each TYPED_TEST below runs once per listed traits type, so a new entity gets these checks by
// joining the list.
TYPED_TEST_SUITE(RecordTest, AllEntities);

TYPED_TEST(RecordTest, HoldersFollowTheColumnKinds) {
  const EntityDescriptor& d = TypeParam::Descriptor();
  std::vector<std::string> cols(d.columns.begin(), d.columns.end());
  // Columns first, then foreign keys: the same order as the bindings, so the index i below tells
  // which kind of column is meant.
  cols.insert(cols.end(), d.foreign_keys.begin(), d.foreign_keys.end());
  // No entity here has a column of this name, so it has to fall back to the AnyHolder that the
  // check on the last holder expects.
  cols.push_back("size");
  auto holders = typename TypeParam::Record().scanValues(cols);
  ASSERT_TRUE(holders.has_value());
  ASSERT_EQ(holders->size(), cols.size());
  EXPECT_TRUE(std::holds_alternative<sqlrt::AnyHolder>(holders->back()));
  // The bound leaves out the last entry, the extra column checked just above.
  for (size_t i = 0; i + 1 < cols.size(); ++i) {
    SCOPED_TRACE(cols[i]);
    const ScanHolder& h = (*holders)[i];
    if (i >= d.columns.size()) {
      EXPECT_TRUE(std::holds_alternative<NullUuid>(h));  // the foreign key
      continue;
    }
    // Column 0 is the id, whose type stands apart in the descriptor; the fields start at column 1,
    // so column i belongs to fields[i - 1].
    sqlrt::FieldType type = i == 0 ? d.id_type : d.fields[i - 1].type;
    switch (type) {
      case sqlrt::FieldType::kBool:
        EXPECT_TRUE(std::holds_alternative<NullBool>(h));
        break;
      case sqlrt::FieldType::kUuid:
        EXPECT_TRUE(std::holds_alternative<UuidHolder>(h));
        break;
      case sqlrt::FieldType::kEnum:
      case sqlrt::FieldType::kString:
        EXPECT_TRUE(std::holds_alternative<NullString>(h));
        break;
      case sqlrt::FieldType::kBytes:
        EXPECT_TRUE(std::holds_alternative<BytesHolder>(h));
        break;
      // Whatever has no case of its own must be an integer kind, signed or unsigned, id or
      // counter. A field type with another holder needs its own case here.
      default:
        EXPECT_TRUE(std::holds_alternative<NullInt64>(h));
        break;
    }
  }
}

TYPED_TEST(RecordTest, CountsExtraColumnsAndNotSelected) {
  typename TypeParam::Record rec;
  const std::string before = rec.String();
  // One value for two columns. The count is compared before the first copy, so even the id, which
  // does have a value, must stay untouched.
  std::vector<ScanHolder> one{NullInt64{7, true}};
  Error err = rec.assignValues(Columns({"id", "size"}), one);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "mismatch number of scan values: 1 != 2");
  EXPECT_EQ(rec.String(), before);  // nothing assigned

  // Three values for two columns. Neither name is bound in any entity, so the holders are kept
  // whole, whatever their kind, and are unwrapped only when Value() asks for them.
  std::vector<ScanHolder> extra{sqlrt::AnyHolder{int64_t{42}}, NullString{}, NullInt64{9, true}};
  ASSERT_FALSE(rec.assignValues(Columns({"size", "label"}), extra));  // surplus values are ignored
  auto size = rec.Value("size");
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, Value(int64_t{42}));
  auto label = rec.Value("label");  // NULL: no value, no error
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(*label, Value());
  // Value() looks only at the extra values, so the name of a real column is reported as not
  // selected.
  auto missing = rec.Value("id");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "id value was not selected");
}

TEST(BaseTimeRecordTest, AssignsAndPrints) {
  BaseTime bt;
  // Holders pair with columns by position, while the column name alone decides which member is
  // filled.
  std::vector<ScanHolder> values{NullInt64{7, true}, NullInt64{42, true}, NullString{"GPS", true},
                                 NullBool{false, true}, NullUuid{kOwner}};
  ASSERT_FALSE(bt.assignValues(Columns({"id", "time", "type", "uploaded", "measurement_basetimes"}), values));
  EXPECT_EQ(bt.ID, 7);
  EXPECT_EQ(bt.Time, 42);
  EXPECT_EQ(bt.Type.value, "GPS");
  EXPECT_EQ(bt.measurement_basetimes, kOwner);
  EXPECT_EQ(bt.String(), "BaseTime(id=7, time=42, type=GPS, uploaded=false)");

  // NULL leaves the fields as they are, except the id, which becomes 0.
  BaseTime nulls;
  // Set beforehand so that a NULL wrongly copied as false would show.
  nulls.Uploaded = true;
  // Default-built holders stand for NULL: their valid flag is clear, or their optional is empty.
  std::vector<ScanHolder> empty{NullInt64{}, NullInt64{}, NullString{}, NullBool{}, NullUuid{}};
  ASSERT_FALSE(nulls.assignValues(Columns({"id", "time", "type", "uploaded", "measurement_basetimes"}), empty));
  EXPECT_EQ(nulls.ID, 0);
  EXPECT_TRUE(nulls.Uploaded);
  EXPECT_FALSE(nulls.measurement_basetimes.has_value());
}

// Each case hands one column a holder of another kind, so std::get_if finds nothing and the error
// names both the holder and the field.
TEST(RecordKindsTest, WrongHolderNamesTheSchemaField) {
  struct Case {
    std::function<Error()> assign;
    std::string error;
  } cases[] = {
      {[] {
         BaseTime bt;
         std::vector<ScanHolder> v{NullInt64{1, true}, NullString{"x", true}};
         return bt.assignValues(Columns({"id", "time"}), v);
       },
       "unexpected type *sqlrt.NullString for field time"},
      {[] {
         BaseTime bt;
         // A foreign key can be NULL and so needs a NullUuid; the plain UuidHolder that suits a
         // UUID id is refused.
         std::vector<ScanHolder> v{UuidHolder{kOwner}};
         return bt.assignValues(Columns({"measurement_basetimes"}), v);
       },
       "unexpected type *uuid.UUID for field measurement_basetimes"},
      {[] {
         Measurement m;
         std::vector<ScanHolder> v{NullString{"true", true}};
         // The column and its field have different names here: the row says
         // base_time_type_uploaded, the error must say name_and_description_uploaded.
         return m.assignValues(Columns({"base_time_type_uploaded"}), v);
       },
       "unexpected type *sqlrt.NullString for field name_and_description_uploaded"},
      {[] {
         Chunk c;
         std::vector<ScanHolder> v{NullString{"x", true}};
         return c.assignValues(Columns({"chunk"}), v);
       },
       "unexpected type *sqlrt.NullString for field chunk"},
      {[] {
         Sequence s;
         std::vector<ScanHolder> v{NullInt64{1, true}};
         return s.assignValues(Columns({"measurement_sequences"}), v);
       },
       "unexpected type *sqlrt.NullInt64 for field measurement_sequences"},
      {[] {
         Sequence s;
         // AnyHolder is no wildcard: it serves unknown columns only and is refused for a known
         // one.
         std::vector<ScanHolder> v{sqlrt::AnyHolder{}};
         return s.assignValues(Columns({"id"}), v);
       },
       "unexpected type *sqlrt.Any for field id"},
  };
  for (const Case& c : cases) {
    Error err = c.assign();
    // A case that wrongly succeeds yields the empty string and so fails the comparison instead of
    // reading a missing message.
    EXPECT_EQ(err ? err.Message() : "", c.error);
  }

  // Fields of earlier columns stay set.
  Measurement m;
  // The first pair fits and the second does not, since an enum needs a NullString. Assignment
  // stops there without undoing the name.
  std::vector<ScanHolder> v{NullString{"probe", true}, NullBool{true, true}};
  EXPECT_TRUE(m.assignValues(Columns({"name", "validation"}), v));
  EXPECT_EQ(m.Name, "probe");
}

TEST(SequenceRecordTest, CountersTotalsAndText) {
  Sequence s;
  const auto cols = Columns({"id", "total_data_points", "expected_final_sequence_number", "upload_method",
                             "total_chunk_size", "total_chunk_count", "measurement_sequences"});
  // The two counters are uint32_t members: 2^32 + 1 is cut to 1 and 2^33 + 7 to 7. The totals are
  // optional 64-bit members, so -1 becomes 2^64 - 1.
  std::vector<ScanHolder> v{UuidHolder{kId},
                            NullInt64{(int64_t{1} << 32) + 1, true},
                            NullInt64{(int64_t{1} << 33) + 7, true},
                            NullString{"Hold", true},
                            NullInt64{-1, true},
                            NullInt64{0, true},
                            NullUuid{kOwner}};
  ASSERT_FALSE(s.assignValues(cols, v));
  EXPECT_EQ(s.TotalDataPoints, 1u);  // the low 32 bits
  EXPECT_EQ(s.ExpectedFinalSequenceNumber, 7u);
  EXPECT_EQ(s.TotalChunkSize, UINT64_MAX);  // a negative total read as unsigned
  EXPECT_EQ(s.TotalChunkCount, 0u);         // a stored 0 is present
  EXPECT_EQ(s.measurement_sequences, kOwner);
  EXPECT_EQ(s.String(),
            "Sequence(id=3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f, total_data_points=1, "
            "expected_final_sequence_number=7, upload_method=Hold, total_chunk_size=18446744073709551615, "
            "total_chunk_count=0)");

  Sequence absent;
  // The same columns with both totals and the foreign key NULL. Separators are written before the
  // text is looked at, so the two absent totals leave ", , )" at the end of the text.
  std::vector<ScanHolder> nulls{UuidHolder{kId}, NullInt64{2, true}, NullInt64{3, true}, NullString{"Auto", true},
                                NullInt64{},     NullInt64{},        NullUuid{}};
  ASSERT_FALSE(absent.assignValues(cols, nulls));
  EXPECT_FALSE(absent.TotalChunkSize.has_value());
  EXPECT_FALSE(absent.measurement_sequences.has_value());
  EXPECT_EQ(absent.String(),
            "Sequence(id=3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f, total_data_points=2, "
            "expected_final_sequence_number=3, upload_method=Auto, , )");
}

TEST(MeasurementRecordTest, NullTextsAndUnknownEnumText) {
  Measurement m;
  const auto cols = Columns({"id", "edge_uuid", "name", "description", "tag", "base_time_type", "ended",
                             "collection_state", "id_uploaded", "base_time_type_uploaded", "ended_uploaded",
                             "tag_uploaded", "completed_uploaded", "validation"});
  // The values follow the column list by position, so both lists have to change together. The
  // tenth, false, belongs to base_time_type_uploaded and prints as name_and_description_uploaded.
  std::vector<ScanHolder> v{
      UuidHolder{kId},       UuidHolder{kOwner},       NullString{},          NullString{},
      NullString{},          NullString{"NTP", true},  NullBool{true, true},  NullString{},
      NullBool{true, true},  NullBool{false, true},    NullBool{false, true}, NullBool{true, true},
      NullBool{false, true}, NullString{"bogus", true}};
  ASSERT_FALSE(m.assignValues(cols, v));
  EXPECT_EQ(m.Validation.value, "bogus");  // taken unchanged; the store judges it
  // A NULL text leaves a plain empty string, which still prints as "name=", unlike an absent
  // optional, which drops its name as well.
  EXPECT_EQ(m.String(),
            "Measurement(id=3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f, edge_uuid=00000000-0000-4000-8000-000000000001, "
            "name=, description=, tag=, base_time_type=NTP, ended=true, collection_state=, id_uploaded=true, "
            "name_and_description_uploaded=false, ended_uploaded=false, tag_uploaded=true, "
            "completed_uploaded=false, validation=bogus)");
}

TEST(ChunkRecordTest, BytesAndUnsignedId) {
  Chunk c;
  // The length of 4 keeps the trailing zero byte, which a plain C string would lose. Bytes print
  // as unsigned decimals, so 0x12 shows as 18.
  std::vector<ScanHolder> v{NullInt64{3, true}, BytesHolder{sqlrt::Bytes(std::string("\x08\x01\x12\x00", 4))}};
  ASSERT_FALSE(c.assignValues(Columns({"id", "chunk"}), v));
  EXPECT_EQ(c.String(), "Chunk(id=3, chunk=[8 1 18 0])");
  EXPECT_FALSE(c.sequence_chunks.has_value());  // not selected

  Chunk big;
  // The id is unsigned but scanned through a signed holder: -2 keeps its 64 bits and reads as 2^64
  // - 2.
  std::vector<ScanHolder> w{NullInt64{-2, true}, BytesHolder{}};
  ASSERT_FALSE(big.assignValues(Columns({"id", "chunk"}), w));
  EXPECT_EQ(big.ID, UINT64_MAX - 1);
  EXPECT_EQ(big.String(), "Chunk(id=18446744073709551614, chunk=[])");
}

template <class T>
std::string Text(const Result<T>& r) {
  // Folds success and failure into one string, so a single table can compare both.
  return r ? "ok" : r.error().Message();
}

TEST(EdgesTest, OrErrAccessors) {
  auto owner = std::make_shared<Measurement>();
  struct Case {
    std::string got;
    std::string want;
  };
  BaseTimeEdges bt;
  ChunkEdges ch;
  SequenceEdges sq;
  MeasurementEdges me;
  std::vector<Case> cases;
  // Text() runs at once, so these entries record the state before the flags are set and the later
  // ones the state after.
  cases.push_back({Text(bt.MeasurementOrErr()), "entity: measurement edge was not loaded"});
  cases.push_back({Text(ch.SequenceOrErr()), "entity: sequence edge was not loaded"});
  cases.push_back({Text(sq.ChunksOrErr()), "entity: chunks edge was not loaded"});
  cases.push_back({Text(me.BasetimesOrErr()), "entity: basetimes edge was not loaded"});
  cases.push_back({Text(me.SequencesOrErr()), "entity: sequences edge was not loaded"});
  // The sequence has two edges and so two flags, one for its measurement and one for its chunks.
  bt.loadedTypes[0] = ch.loadedTypes[0] = sq.loadedTypes[0] = sq.loadedTypes[1] = true;
  me.loadedTypes = {true, true};
  cases.push_back({Text(bt.MeasurementOrErr()), "entity: measurement not found"});
  cases.push_back({Text(ch.SequenceOrErr()), "entity: sequence not found"});
  cases.push_back({Text(sq.MeasurementOrErr()), "entity: measurement not found"});
  // A loaded list edge succeeds even when empty; only a one-record edge turns "loaded but nothing
  // there" into not found.
  cases.push_back({Text(sq.ChunksOrErr()), "ok"});
  cases.push_back({Text(me.BasetimesOrErr()), "ok"});
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_TRUE(IsNotFound(bt.MeasurementOrErr().error()));
  EXPECT_TRUE(me.SequencesOrErr()->empty());

  // A set reference is returned even when the flag is clear.
  SequenceEdges set;
  set.Measurement = owner;
  EXPECT_EQ(set.MeasurementOrErr().value(), owner);
}

// Every row of the entity's table, all columns and the foreign key selected,
// read through the runtime's row fetch into new records.
template <class Traits>
std::vector<std::shared_ptr<typename Traits::Record>> ReadAll(sqlrt::Driver& driver,
                                                              std::vector<std::string> extra = {}) {
  const EntityDescriptor& d = Traits::Descriptor();
  std::vector<std::shared_ptr<typename Traits::Record>> out;
  sqlrt::QuerySpec spec;
  spec.node.table = std::string(d.table);
  spec.node.columns.assign(d.columns.begin(), d.columns.end());
  spec.node.columns.insert(spec.node.columns.end(), d.foreign_keys.begin(), d.foreign_keys.end());
  spec.node.id = {.column = "id", .type = d.id_type, .value = {}};
  for (const std::string& e : extra) {
    // The modifier runs inside QueryNodes, after this loop, so it holds its own copy of the name.
    // Extras all share the alias size, and a record keeps one value per name, so a call should
    // pass one at most.
    spec.modifiers.push_back([e](sqlrt::Selector& s) { s.AppendSelectExprAs("LENGTH(" + s.C(e) + ")", "size"); });
  }
  // Ordering by id lets the tests address rows by index.
  spec.order = [](sqlrt::Selector& s) { s.OrderBy(sqlrt::Asc(s.C("id"))); };
  // The two callbacks work as a pair: this one appends the record for the next row and hands out
  // its holders, and assign fills the record appended last. That relies on each row being assigned
  // before holders for the next are requested.
  spec.scan_values = [&out](const std::vector<std::string>& columns) {
    out.push_back(std::make_shared<typename Traits::Record>());
    return out.back()->scanValues(columns);
  };
  spec.assign = [&out](const std::vector<std::string>& columns, std::vector<sqlrt::ScanHolder>& values) {
    return out.back()->assignValues(columns, values);
  };
  // The function returns a value, so an ASSERT macro cannot be used here; the failure is recorded
  // and the rows read so far are returned.
  if (Error err = sqlrt::QueryNodes(Context::Background(), driver, spec)) ADD_FAILURE() << err.Message();
  return out;
}

TEST(RecordStoreTest, RowsOfEveryColumnKindIncludingNull) {
  test::SqliteTestDb store;
  ASSERT_FALSE(migrate::Schema(store.Shared()).Create(Context::Background()));
  // kOwner serves twice here, as the id of the sequence and as the measurement's edge_uuid. Rows
  // go in parents first, so each foreign key names a row that already exists.
  const std::string m = kId.String(), seq = kOwner.String();
  store.Exec(
      "INSERT INTO measurements (id, edge_uuid, name, base_time_type, base_time_type_uploaded, validation) "
      "VALUES (?, ?, 'probe 1', 'EDGE_RTC', 1, 'RETIRED')",
      {m, seq});
  store.Exec("INSERT INTO base_times (time, type, uploaded, measurement_basetimes) VALUES (-5, 'NTP', 1, ?)", {m});
  // 4294967297 is 2^32 + 1 and reads back as 1. The size is stored as 0 and the chunk count is not
  // given, which sets a present zero against an absent total in the expected text.
  store.Exec(
      "INSERT INTO sequences (id, total_data_points, upload_method, total_chunk_size, measurement_sequences) "
      "VALUES (?, 4294967297, 'Export', 0, ?)",
      {seq, m});
  // The second chunk holds an empty blob, which must come back as empty bytes with a length of 0.
  store.Exec("INSERT INTO chunks (chunk, sequence_chunks) VALUES (?, ?), (?, ?)",
             {sqlrt::Bytes(std::string("\x08\x01\x12\x00", 4)), seq, sqlrt::Bytes(), seq});

  auto ms = ReadAll<MeasurementTraits>(store.Driver());
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0]->String(),
            "Measurement(id=" + m + ", edge_uuid=" + seq +
                ", name=probe 1, description=, tag=, base_time_type=EDGE_RTC, ended=false, collection_state=, "
                "id_uploaded=false, name_and_description_uploaded=true, ended_uploaded=false, tag_uploaded=false, "
                "completed_uploaded=false, validation=RETIRED)");

  auto bts = ReadAll<BaseTimeTraits>(store.Driver());
  ASSERT_EQ(bts.size(), 1u);
  EXPECT_EQ(bts[0]->String(), "BaseTime(id=1, time=-5, type=NTP, uploaded=true)");
  EXPECT_EQ(bts[0]->measurement_basetimes, kId);

  auto ss = ReadAll<SequenceTraits>(store.Driver());
  ASSERT_EQ(ss.size(), 1u);
  EXPECT_EQ(ss[0]->String(), "Sequence(id=" + seq +
                                 ", total_data_points=1, expected_final_sequence_number=0, upload_method=Export, "
                                 "total_chunk_size=0, )");
  EXPECT_EQ(ss[0]->measurement_sequences, kId);

  // LENGTH(chunk) arrives under the name size, which is no column of the entity, so it ends up
  // among the extra values as an integer.
  auto cs = ReadAll<ChunkTraits>(store.Driver(), {"chunk"});
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0]->String(), "Chunk(id=1, chunk=[8 1 18 0])");
  EXPECT_EQ(cs[1]->String(), "Chunk(id=2, chunk=[])");
  EXPECT_EQ(cs[1]->sequence_chunks, kOwner);
  EXPECT_EQ(cs[0]->Value("size").value(), Value(int64_t{4}));
  EXPECT_EQ(cs[1]->Value("size").value(), Value(int64_t{0}));
}

TEST(RecordDeathTest, UnwrapOutsideATransactionStops) {
  Measurement m;
  // EXPECT_DEATH runs the call in a child process and matches its error output. A new record has
  // no transaction driver, so the cast in UnwrapRecord yields null and the process stops.
  EXPECT_DEATH(m.Unwrap(), "entity: Measurement is not a transactional entity");
}

}  // namespace
}  // namespace vantrel::entity

/*
 * Builds the four table definitions as one object whose keys and indexes hold raw pointers into
 * its own tables and columns. The helpers assemble the parts by value, the member initialisers of
 * Definitions lay out the columns, and its constructor then wires the pointers, addressing columns
 * by position. Defs keeps the single instance, and the public functions hand out references into
 * it. Once wiring has begun, no column vector may grow or be replaced, or those pointers dangle.
 */
#include "pkg/entity/migrate/tables.h"

#include <string>
#include <utility>

namespace vantrel::migrate {
namespace {

using sqlrt::Column;
using sqlrt::FieldType;
using sqlrt::ForeignKey;
using sqlrt::Index;
using sqlrt::Table;

// The default is SQL text, so a string default carries its own quotes, as in 'VALID', while false
// and 0 stand bare.
Column Col(std::string name, FieldType type, std::optional<std::string> default_sql = std::nullopt) {
  Column c;
  c.name = std::move(name);
  c.type = type;
  c.default_sql = std::move(default_sql);
  return c;
}
Column Nullable(Column c) {
  c.nullable = true;
  return c;
}
Column Sized(Column c, int64_t size) {
  c.size = size;
  return c;
}
// An incrementing id is not marked unique; a UUID id, which has no increment, is.
Column Id(FieldType type, bool increment) {
  Column c = Col("id", type);
  c.unique = !increment;
  c.increment = increment;
  return c;
}

// Keys and indexes stay empty here because they need the addresses of columns and tables in their
// final place.
Table Make(std::string name, std::vector<Column> columns) {
  Table t;
  t.name = std::move(name);
  t.columns = std::move(columns);
  return t;
}

// Deleting the owner row deletes the rows that name it.
ForeignKey OwnerKey(std::string symbol, const Column& column, const Table& owner) {
  ForeignKey fk;
  fk.symbol = std::move(symbol);
  fk.columns = {&column};
  fk.ref_table = &owner;
  // The key refers to the owner's first column, so an owner table must list its id first.
  fk.ref_columns = {&owner.columns[0]};
  fk.on_delete = "CASCADE";
  return fk;
}

Index MakeIndex(std::string name, bool unique, std::vector<const Column*> columns) {
  Index i;
  i.name = std::move(name);
  i.unique = unique;
  i.columns = std::move(columns);
  return i;
}

// Built as one piece: the columns first, then the keys and indexes that
// point into them and into each other's tables.
struct Definitions {
  // The constructor uses positions 2 (type) and 4 (measurement_basetimes); a column inserted
  // before them shifts both.
  Table base_times = Make("base_times", {
      Id(FieldType::kInt64, true),
      Col("time", FieldType::kInt64),
      Sized(Col("type", FieldType::kEnum), 10),
      Col("uploaded", FieldType::kBool, "false"),
      Col("measurement_basetimes", FieldType::kUuid),
  });
  Table chunks = Make("chunks", {
      Id(FieldType::kUint64, true),
      Col("chunk", FieldType::kBytes),
      Col("sequence_chunks", FieldType::kUuid),
  });
  Table measurements = Make("measurements", {
      Id(FieldType::kUuid, false),
      Col("edge_uuid", FieldType::kUuid),
      Nullable(Col("name", FieldType::kString)),
      Sized(Nullable(Col("description", FieldType::kString)), 65535),
      Sized(Nullable(Col("tag", FieldType::kString)), 65535),
      Sized(Col("base_time_type", FieldType::kEnum), 10),
      Col("ended", FieldType::kBool, "false"),
      Nullable(Col("collection_state", FieldType::kEnum)),
      Col("id_uploaded", FieldType::kBool, "false"),
      Col("base_time_type_uploaded", FieldType::kBool),  // no default: every insert gives it
      Col("ended_uploaded", FieldType::kBool, "false"),
      Col("tag_uploaded", FieldType::kBool, "false"),
      Col("completed_uploaded", FieldType::kBool, "false"),
      Col("validation", FieldType::kEnum, "'VALID'"),
  });
  // Position 6, measurement_sequences, is what the key and the index below use.
  Table sequences = Make("sequences", {
      Id(FieldType::kUuid, false),
      Col("total_data_points", FieldType::kUint32, "0"),
      Col("expected_final_sequence_number", FieldType::kUint32, "0"),
      Col("upload_method", FieldType::kEnum, "'Auto'"),
      Nullable(Col("total_chunk_size", FieldType::kUint64)),
      Nullable(Col("total_chunk_count", FieldType::kUint64)),
      Col("measurement_sequences", FieldType::kUuid),
  });
  // This is not dependency order: base_times and chunks come before the tables their foreign keys
  // name.
  std::vector<const Table*> tables{&base_times, &chunks, &measurements, &sequences};

  Definitions() {
    for (Table* t : {&base_times, &chunks, &measurements, &sequences}) t->primary_key = {&t->columns[0]};
    // The three keys form a chain: deleting a measurement removes its base times and sequences,
    // and each removed sequence takes its chunks along.
    base_times.foreign_keys = {
        OwnerKey("base_times_measurements_basetimes", base_times.columns[4], measurements)};
    chunks.foreign_keys = {OwnerKey("chunks_sequences_chunks", chunks.columns[2], sequences)};
    sequences.foreign_keys = {OwnerKey("sequences_measurements_sequences", sequences.columns[6], measurements)};
    // The unique index leads with type, so it serves lookups by measurement alone poorly; the
    // second index covers those.
    base_times.indexes = {
        // At most one base time of each type per measurement.
        MakeIndex("basetime_type_measurement_basetimes", true, {&base_times.columns[2], &base_times.columns[4]}),
        MakeIndex("basetime_measurement_basetimes", false, {&base_times.columns[4]}),
    };
    chunks.indexes = {MakeIndex("chunk_sequence_chunks", false, {&chunks.columns[2]})};
    sequences.indexes = {MakeIndex("sequence_measurement_sequences", false, {&sequences.columns[6]})};
  }
  // A copy would hold pointers into the object it was copied from. Deleting the copy operations
  // also leaves the type without implicit moves.
  Definitions(const Definitions&) = delete;
  Definitions& operator=(const Definitions&) = delete;
};

// Initialisation of a local static is thread-safe, so concurrent first callers all get the
// finished object.
const Definitions& Defs() {
  static const Definitions defs;  // built once, by the first caller
  return defs;
}

}  // namespace

const Table& BaseTimesTable() { return Defs().base_times; }
const Table& ChunksTable() { return Defs().chunks; }
const Table& MeasurementsTable() { return Defs().measurements; }
const Table& SequencesTable() { return Defs().sequences; }
const std::vector<const Table*>& Tables() { return Defs().tables; }

}  // namespace vantrel::migrate

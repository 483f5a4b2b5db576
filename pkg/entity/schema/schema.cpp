/*
 * Builds the field, edge and index lists of the four entities, making new vectors on each call.
 * The order of the fields is part of the contract, since the start-up registration picks defaults
 * and validators by index. Edges come in pairs: the owning side names a list, and the other side
 * points back to it through ref.
 */
#include "pkg/entity/schema/schema.h"

#include "pkg/entity/schema/enums.h"

namespace vantrel::entity::schema {
namespace {

using sqlrt::FieldType;

// A required boolean stored under its own name. Fields that need a storage key are written out in
// full instead.
Field Flag(std::string name, std::optional<Value> default_value) {
  return {.name = std::move(name), .kind = FieldType::kBool, .default_value = std::move(default_value)};
}

}  // namespace

// Insert new fields with care: registration reads positions 3, 4, 6, 8, 10, 11 and 12 of this
// list.
std::vector<Field> Measurement::Fields() {
  return {
      {.name = "id", .kind = FieldType::kUuid, .unique = true, .immutable = true},
      {.name = "edge_uuid", .kind = FieldType::kUuid, .immutable = true},
      {.name = "name", .kind = FieldType::kString, .optional = true},
      {.name = "description", .kind = FieldType::kString, .optional = true,
       .validators = {MaxLen(kMaxTextLength)}, .size = kMaxTextLength},
      {.name = "tag", .kind = FieldType::kString, .optional = true, .validators = {MaxLen(kMaxTextLength)},
       .size = kMaxTextLength},
      {.name = "base_time_type", .kind = FieldType::kEnum, .size = 10, .enum_values = kBaseTimeTypes},
      Flag("ended", Value(false)),
      {.name = "collection_state", .kind = FieldType::kEnum, .optional = true, .enum_values = kCollectionStates},
      Flag("id_uploaded", Value(false)),
      {.name = "name_and_description_uploaded", .kind = FieldType::kBool,
       .storage_key = "base_time_type_uploaded"},
      Flag("ended_uploaded", Value(false)),
      Flag("tag_uploaded", Value(false)),
      Flag("completed_uploaded", Value(false)),
      {.name = "validation", .kind = FieldType::kEnum, .default_value = Value(std::string("VALID")),
       .enum_values = kValidations},
  };
}

std::vector<Edge> Measurement::Edges() {
  return {
      {.name = "basetimes", .target = "BaseTime"},
      {.name = "sequences", .target = "Sequence"},
  };
}

// No id is listed, so time is at position 0 and uploaded at 2.
std::vector<Field> BaseTime::Fields() {
  return {
      {.name = "time", .kind = FieldType::kInt64},
      {.name = "type", .kind = FieldType::kEnum, .size = 10, .enum_values = kBaseTimeTypes},
      Flag("uploaded", Value(false)),
  };
}

std::vector<Edge> BaseTime::Edges() {
  return {{.name = "measurement", .target = "Measurement", .unique = true, .required = true, .ref = "basetimes"}};
}

// Uniqueness covers the pair: a measurement can have one NTP and one GPS base time but not two NTP
// ones, while another measurement can have its own NTP.
std::vector<Index> BaseTime::Indexes() {
  return {{.fields = {"type"}, .edges = {"measurement"}, .unique = true}};
}

// The two totals are nillable, so NULL stays distinct from a stored 0; the two counters start at 0
// instead.
std::vector<Field> Sequence::Fields() {
  return {
      {.name = "id", .kind = FieldType::kUuid, .unique = true, .immutable = true},
      {.name = "total_data_points", .kind = FieldType::kUint32, .default_value = Value(uint32_t{0})},
      {.name = "expected_final_sequence_number", .kind = FieldType::kUint32, .default_value = Value(uint32_t{0})},
      {.name = "upload_method", .kind = FieldType::kEnum, .default_value = Value(std::string("Auto")),
       .enum_values = kUploadMethods},
      {.name = "total_chunk_size", .kind = FieldType::kUint64, .optional = true, .nillable = true},
      {.name = "total_chunk_count", .kind = FieldType::kUint64, .optional = true, .nillable = true},
  };
}

std::vector<Edge> Sequence::Edges() {
  return {
      {.name = "measurement", .target = "Measurement", .unique = true, .required = true, .ref = "sequences"},
      {.name = "chunks", .target = "Chunk"},
  };
}

// The id is listed because it is unsigned 64-bit, not the default integer that BaseTime uses.
std::vector<Field> Chunk::Fields() {
  return {
      {.name = "id", .kind = FieldType::kUint64},
      {.name = "chunk", .kind = FieldType::kBytes},
  };
}

std::vector<Edge> Chunk::Edges() {
  return {{.name = "sequence", .target = "Sequence", .unique = true, .required = true, .ref = "chunks"}};
}

}  // namespace vantrel::entity::schema

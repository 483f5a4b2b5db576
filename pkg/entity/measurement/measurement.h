// Names and rules of table measurements: label, table, columns, the two
// one-to-many edges, the three enumerations with their validators, the column
// check and the defaults and length validators that the start-up registration
// fills in.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "pkg/entity/enum.h"
#include "pkg/entity/schema/enums.h"
#include "pkg/entity/type_list.h"

namespace vantrel::sqlrt {
class Selector;
}
namespace vantrel::entity {
struct EntityDescriptor;
class Measurement;
struct MeasurementTraits;
}  // namespace vantrel::entity
namespace vantrel::entity::schema {
struct Measurement;
}

namespace vantrel::measurement {

inline constexpr std::string_view kLabel = "measurement";
inline constexpr std::string_view kTable = "measurements";

// Field names as the change sets use them: the storage column names.
inline constexpr std::string_view kFieldID = "id";
inline constexpr std::string_view kFieldEdgeUUID = "edge_uuid";
inline constexpr std::string_view kFieldName = "name";
inline constexpr std::string_view kFieldDescription = "description";
inline constexpr std::string_view kFieldTag = "tag";
inline constexpr std::string_view kFieldBaseTimeType = "base_time_type";
inline constexpr std::string_view kFieldEnded = "ended";
inline constexpr std::string_view kFieldCollectionState = "collection_state";
inline constexpr std::string_view kFieldIDUploaded = "id_uploaded";
inline constexpr std::string_view kFieldNameAndDescriptionUploaded = "base_time_type_uploaded";
inline constexpr std::string_view kFieldEndedUploaded = "ended_uploaded";
inline constexpr std::string_view kFieldTagUploaded = "tag_uploaded";
inline constexpr std::string_view kFieldCompletedUploaded = "completed_uploaded";
inline constexpr std::string_view kFieldValidation = "validation";

// The base times: the foreign-key column lies in base_times.
inline constexpr std::string_view kEdgeBasetimes = "basetimes";
inline constexpr std::string_view kBasetimesTable = "base_times";
inline constexpr std::string_view kBasetimesInverseTable = "base_times";
inline constexpr std::string_view kBasetimesColumn = "measurement_basetimes";
// The sequences: the foreign-key column lies in sequences.
inline constexpr std::string_view kEdgeSequences = "sequences";
inline constexpr std::string_view kSequencesTable = "sequences";
inline constexpr std::string_view kSequencesInverseTable = "sequences";
inline constexpr std::string_view kSequencesColumn = "measurement_sequences";

struct BaseTimeTypeTag {
  static constexpr std::string_view kName = "measurement.BaseTimeType";
  static constexpr std::string_view kPackage = "measurement";
  static constexpr std::string_view kField = "base_time_type";
  static constexpr std::span<const std::string_view> kValues = entity::schema::kBaseTimeTypes;
};
using BaseTimeType = entity::Enum<BaseTimeTypeTag>;

struct CollectionStateTag {
  static constexpr std::string_view kName = "measurement.CollectionState";
  static constexpr std::string_view kPackage = "measurement";
  static constexpr std::string_view kField = "collection_state";
  static constexpr std::span<const std::string_view> kValues = entity::schema::kCollectionStates;
};
using CollectionState = entity::Enum<CollectionStateTag>;

struct ValidationTag {
  static constexpr std::string_view kName = "measurement.Validation";
  static constexpr std::string_view kPackage = "measurement";
  static constexpr std::string_view kField = "validation";
  static constexpr std::span<const std::string_view> kValues = entity::schema::kValidations;
};
using Validation = entity::Enum<ValidationTag>;

Error BaseTimeTypeValidator(const BaseTimeType& type);
Error CollectionStateValidator(const CollectionState& state);
Error ValidationValidator(const Validation& validation);

bool ValidColumn(std::string_view column);

// Set by the start-up registration: the length validators of description
// and tag and the defaults of five flags.
extern std::function<Error(const std::string&)> DescriptionValidator;
extern std::function<Error(const std::string&)> TagValidator;
extern bool DefaultEnded;
extern bool DefaultIDUploaded;
extern bool DefaultEndedUploaded;
extern bool DefaultTagUploaded;
extern bool DefaultCompletedUploaded;
// "VALID"; a constant, not registered.
extern const Validation DefaultValidation;

using OrderOption = std::function<void(sqlrt::Selector&)>;

const entity::EntityDescriptor& Descriptor();

// What the entity list (pkg/entity/entities.h) knows of measurements: the record, its
// traits, its hand-written schema, the enumeration types of its fields
// (alternatives of entity::Value) and the descriptor.
struct Entity {
  using Record = entity::Measurement;
  using Traits = entity::MeasurementTraits;
  using Schema = entity::schema::Measurement;
  using Enums = entity::TypeList<BaseTimeType, CollectionState, Validation>;
  static const entity::EntityDescriptor& Descriptor() { return measurement::Descriptor(); }
};

}  // namespace vantrel::measurement

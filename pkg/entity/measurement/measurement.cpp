/*
 * Describes table measurements to the generic entity layer as constant data. The field and edge
 * tables feed the derived column and foreign-key lists, and all four are gathered in one
 * descriptor that Descriptor() hands out. The tables refer to validators and flag defaults by
 * address, so they can be compile-time constants although the start-up registration fills those
 * variables in later. That registration has to run before a description or tag is validated.
 */
#include "pkg/entity/measurement/measurement.h"

#include "pkg/entity/basetime/basetime.h"
#include "pkg/entity/descriptor.h"
#include "pkg/entity/schema/schema.h"
#include "pkg/entity/sequence/sequence.h"
#include "platform/fatal.h"

namespace vantrel::measurement {

// Empty until registration; checking a description before that ends in the Fatal call of
// Registered.
std::function<Error(const std::string&)> DescriptionValidator;
std::function<Error(const std::string&)> TagValidator;
// The five flags are plain variables because the descriptor points at them and the registration
// writes them through the same address.
bool DefaultEnded = false;
bool DefaultIDUploaded = false;
bool DefaultEndedUploaded = false;
bool DefaultTagUploaded = false;
bool DefaultCompletedUploaded = false;
const Validation DefaultValidation{"VALID"};

// The enum validators match the whole text exactly. BaseTimeType{"x"}, if "x" is not in the set,
// gives: measurement: invalid enum value for base_time_type field: "x".
Error BaseTimeTypeValidator(const BaseTimeType& type) { return entity::ValidateEnum(type); }
Error CollectionStateValidator(const CollectionState& state) { return entity::ValidateEnum(state); }
Error ValidationValidator(const Validation& validation) { return entity::ValidateEnum(validation); }

bool ValidColumn(std::string_view column) { return entity::ValidColumn(Descriptor(), column); }

namespace {

using entity::FieldDescriptor;
using entity::kValueIndex;
using sqlrt::FieldType;

// The registered length validators, reached through the descriptor.
template <std::function<Error(const std::string&)>* V>
Error Registered(const std::string& text) {
  // V is the variable's address, so the function is looked up at each call and a late registration
  // is seen. Calling an empty std::function would throw std::bad_function_call instead of naming
  // the cause.
  if (!*V) Fatal("entity: a measurement validator was used before the start-up registration");
  return (*V)(text);
}

// A flag whose default the start-up registration fills in.
template <bool* V>
constexpr FieldDescriptor Flag(std::string_view name, std::string_view column) {
  // The reader and the registrar get the same V, so each flag needs its own variable; sharing one
  // would tie two columns to one default.
  return {.name = name,
          .column = column,
          .type = FieldType::kBool,
          .value_index = kValueIndex<bool>,
          .default_value = &entity::DefaultOf<V>,
          .register_default = &entity::RegisterDefault<V>};
}

// Order matters: write::RecordField reads field i through member i + 1 of the traits, member 0
// being the id. So edge_uuid is field 0 and member 1, tag is field 3 and member 4. The id has no
// entry here; the descriptor states it separately.
constexpr FieldDescriptor kFields[] = {
    {.name = "edge_uuid",
     .column = kFieldEdgeUUID,
     .type = FieldType::kUuid,
     .value_index = kValueIndex<Uuid>,
     .immutable = true},
    {.name = "name",
     .column = kFieldName,
     .type = FieldType::kString,
     .value_index = kValueIndex<std::string>,
     .optional = true,
     .nullable = true},
    {.name = "description",
     .column = kFieldDescription,
     .type = FieldType::kString,
     .value_index = kValueIndex<std::string>,
     .optional = true,
     .nullable = true,
     .size = entity::schema::kMaxTextLength,
     .validator = &entity::ValidatorOf<std::string, Registered<&DescriptionValidator>>,
     .register_validator = &entity::RegisterValidator<&DescriptionValidator>},
    {.name = "tag",
     .column = kFieldTag,
     .type = FieldType::kString,
     .value_index = kValueIndex<std::string>,
     .optional = true,
     .nullable = true,
     .size = entity::schema::kMaxTextLength,
     .validator = &entity::ValidatorOf<std::string, Registered<&TagValidator>>,
     .register_validator = &entity::RegisterValidator<&TagValidator>},
    {.name = "base_time_type",
     .column = kFieldBaseTimeType,
     .type = FieldType::kEnum,
     .value_index = kValueIndex<BaseTimeType>,
     .size = 10,
     .validator = &entity::ValidatorOf<BaseTimeType, BaseTimeTypeValidator>,
     .enum_values = BaseTimeTypeTag::kValues},
    Flag<&DefaultEnded>("ended", kFieldEnded),
    {.name = "collection_state",
     .column = kFieldCollectionState,
     .type = FieldType::kEnum,
     .value_index = kValueIndex<CollectionState>,
     .optional = true,
     .nullable = true,
     .validator = &entity::ValidatorOf<CollectionState, CollectionStateValidator>,
     .enum_values = CollectionStateTag::kValues},
    Flag<&DefaultIDUploaded>("id_uploaded", kFieldIDUploaded),
    // No default: every insert gives it.
    {.name = "name_and_description_uploaded",
     .column = kFieldNameAndDescriptionUploaded,
     .type = FieldType::kBool,
     .value_index = kValueIndex<bool>},
    Flag<&DefaultEndedUploaded>("ended_uploaded", kFieldEndedUploaded),
    Flag<&DefaultTagUploaded>("tag_uploaded", kFieldTagUploaded),
    Flag<&DefaultCompletedUploaded>("completed_uploaded", kFieldCompletedUploaded),
    {.name = "validation",
     .column = kFieldValidation,
     .type = FieldType::kEnum,
     .value_index = kValueIndex<Validation>,
     .default_value = &entity::DefaultOf<&DefaultValidation>,
     .validator = &entity::ValidatorOf<Validation, ValidationValidator>,
     .enum_values = ValidationTag::kValues},
};

// Both foreign keys lie in the target's table, so table and target_table agree. The id types
// differ, int64 for base times and Uuid for sequences, and the typed edge methods must pass ids of
// that type. The target is a function, so no descriptor object has to exist yet.
constexpr entity::EdgeDescriptor kEdges[] = {
    {.name = kEdgeBasetimes,
     .unique = false,
     .required = false,
     .rel = sqlrt::Rel::kO2M,
     .inverse = false,
     .table = kBasetimesTable,
     .column = kBasetimesColumn,
     .target_table = kBasetimesInverseTable,
     .target_id_type = FieldType::kInt64,
     .target = &basetime::Descriptor},
    {.name = kEdgeSequences,
     .unique = false,
     .required = false,
     .rel = sqlrt::Rel::kO2M,
     .inverse = false,
     .table = kSequencesTable,
     .column = kSequencesColumn,
     .target_table = kSequencesInverseTable,
     .target_id_type = FieldType::kUuid,
     .target = &sequence::Descriptor},
};

constexpr auto kColumns = entity::ColumnsOf(kFields);
// The count is a template argument because it fixes the result's size at compile time; the second
// pass over the edges fills it.
constexpr auto kForeignKeys = entity::ForeignKeysOf<entity::CountForeignKeys(kEdges, kTable)>(kEdges, kTable);

// type_name also builds the names in error texts, such as "*entity.Measurement" for a record.
constexpr entity::EntityDescriptor kDescriptor = {.type_name = "Measurement",
                                                  .label = kLabel,
                                                  .table = kTable,
                                                  .id_type = FieldType::kUuid,
                                                  .id_value_index = kValueIndex<Uuid>,
                                                  .id_settable = true,
                                                  .fields = kFields,
                                                  .columns = kColumns,
                                                  .foreign_keys = kForeignKeys,
                                                  .edges = kEdges};

}  // namespace

const entity::EntityDescriptor& Descriptor() { return kDescriptor; }

}  // namespace vantrel::measurement

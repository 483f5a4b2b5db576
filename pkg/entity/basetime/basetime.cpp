/*
 * Describes the base_times table as compile-time data for the generic entity core. The field, edge
 * and index tables come first, the column and foreign-key lists are derived from them, and one
 * descriptor ties them together. The column check reads that same descriptor, while the default of
 * "uploaded" is a plain variable that start-up code can still change.
 */
#include "pkg/entity/basetime/basetime.h"

#include "pkg/entity/descriptor.h"
#include "pkg/entity/measurement/measurement.h"

namespace vantrel::basetime {

// The field table refers to this variable by address, not by value, so a value assigned at
// start-up is not frozen into the constant tables.
bool DefaultUploaded = false;

Error TypeValidator(const Type& type) { return entity::ValidateEnum(type); }

bool ValidColumn(std::string_view column) { return entity::ValidColumn(Descriptor(), column); }

namespace {

using entity::FieldDescriptor;
using sqlrt::FieldType;

// Only time names an add_index, so it alone is set up for increments, and only uploaded names a
// default. The order matches kMembers in BaseTimeTraits, between the id and the foreign key.
constexpr FieldDescriptor kFields[] = {
    {.name = "time",
     .column = kFieldTime,
     .type = FieldType::kInt64,
     .value_index = entity::kValueIndex<int64_t>,
     .add_index = entity::kValueIndex<int64_t>},
    {.name = "type",
     .column = kFieldType,
     .type = FieldType::kEnum,
     .value_index = entity::kValueIndex<Type>,
     .size = 10,
     .validator = &entity::ValidatorOf<Type, TypeValidator>,
     .enum_values = TypeTag::kValues},
    {.name = "uploaded",
     .column = kFieldUploaded,
     .type = FieldType::kBool,
     .value_index = entity::kValueIndex<bool>,
     .default_value = &entity::DefaultOf<&DefaultUploaded>,
     .register_default = &entity::RegisterDefault<&DefaultUploaded>},
};

// The edge's position here, 0, is the index basetime_query.cpp passes for it. The target is a
// function pointer, so the measurement descriptor itself is not needed while these constants are
// built.
constexpr entity::EdgeDescriptor kEdges[] = {
    {.name = kEdgeMeasurement,
     .unique = true,
     .required = true,
     .rel = sqlrt::Rel::kM2O,
     .inverse = true,
     .table = kMeasurementTable,
     .column = kMeasurementColumn,
     .target_table = kMeasurementInverseTable,
     .target_id_type = FieldType::kUuid,
     .target = &measurement::Descriptor},
};

constexpr auto kColumns = entity::ColumnsOf(kFields);
// The count is a template argument because the size of the list has to be known at compile time.
constexpr auto kForeignKeys = entity::ForeignKeysOf<entity::CountForeignKeys(kEdges, kTable)>(kEdges, kTable);

// At most one base time of each type per measurement.
constexpr std::string_view kTypeOfMeasurement[] = {kFieldType, kMeasurementColumn};
constexpr entity::IndexDescriptor kIndexes[] = {{.columns = kTypeOfMeasurement, .unique = true}};

// The id is marked not settable, which matches the create builder: it has no setter for the id.
constexpr entity::EntityDescriptor kDescriptor = {.type_name = "BaseTime",
                                                  .label = kLabel,
                                                  .table = kTable,
                                                  .id_type = FieldType::kInt64,
                                                  .id_value_index = entity::kValueIndex<int64_t>,
                                                  .id_settable = false,
                                                  .fields = kFields,
                                                  .columns = kColumns,
                                                  .foreign_keys = kForeignKeys,
                                                  .edges = kEdges,
                                                  .indexes = kIndexes};

}  // namespace

const entity::EntityDescriptor& Descriptor() { return kDescriptor; }

}  // namespace vantrel::basetime

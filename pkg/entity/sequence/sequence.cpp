/*
 * Describes table sequences to the generic entity core as constant data: field and edge tables,
 * the column lists computed from them, and one descriptor that ties them together. The tables are
 * private to this unit, so callers reach them through Descriptor(), as the column check does. The
 * two counter defaults are the changeable part: the tables hold functions bound to the variables'
 * addresses, so start-up registration can set a default while the tables stay constexpr.
 */
#include "pkg/entity/sequence/sequence.h"

#include "pkg/entity/chunk/chunk.h"
#include "pkg/entity/descriptor.h"
#include "pkg/entity/measurement/measurement.h"

namespace vantrel::sequence {

// Both counters read 0 until the start-up registration has run, so a default taken earlier is 0.
uint32_t DefaultTotalDataPoints = 0;
uint32_t DefaultExpectedFinalSequenceNumber = 0;
const UploadMethod DefaultUploadMethod{"Auto"};

Error UploadMethodValidator(const UploadMethod& method) { return entity::ValidateEnum(method); }

bool ValidColumn(std::string_view column) { return entity::ValidColumn(Descriptor(), column); }

namespace {

using entity::FieldDescriptor;
using sqlrt::FieldType;

// An add_index names the signed delta type beside the unsigned value type, int32_t for uint32_t
// and int64_t for uint64_t, so a delta of -5 can be expressed. The two chunk totals have no
// default and are nullable: a row may hold NULL there.
constexpr FieldDescriptor kFields[] = {
    {.name = "total_data_points",
     .column = kFieldTotalDataPoints,
     .type = FieldType::kUint32,
     .value_index = entity::kValueIndex<uint32_t>,
     .add_index = entity::kValueIndex<int32_t>,
     .default_value = &entity::DefaultOf<&DefaultTotalDataPoints>,
     .register_default = &entity::RegisterDefault<&DefaultTotalDataPoints>},
    {.name = "expected_final_sequence_number",
     .column = kFieldExpectedFinalSequenceNumber,
     .type = FieldType::kUint32,
     .value_index = entity::kValueIndex<uint32_t>,
     .add_index = entity::kValueIndex<int32_t>,
     .default_value = &entity::DefaultOf<&DefaultExpectedFinalSequenceNumber>,
     .register_default = &entity::RegisterDefault<&DefaultExpectedFinalSequenceNumber>},
    {.name = "upload_method",
     .column = kFieldUploadMethod,
     .type = FieldType::kEnum,
     .value_index = entity::kValueIndex<UploadMethod>,
     .default_value = &entity::DefaultOf<&DefaultUploadMethod>,
     .validator = &entity::ValidatorOf<UploadMethod, UploadMethodValidator>,
     .enum_values = UploadMethodTag::kValues},
    {.name = "total_chunk_size",
     .column = kFieldTotalChunkSize,
     .type = FieldType::kUint64,
     .value_index = entity::kValueIndex<uint64_t>,
     .add_index = entity::kValueIndex<int64_t>,
     .optional = true,
     .nullable = true},
    {.name = "total_chunk_count",
     .column = kFieldTotalChunkCount,
     .type = FieldType::kUint64,
     .value_index = entity::kValueIndex<uint64_t>,
     .add_index = entity::kValueIndex<int64_t>,
     .optional = true,
     .nullable = true},
};

// The positions match the indices of the typed edge queries: 0 for measurement, 1 for chunks. Each
// target is a function's address, so the table needs no other entity's descriptor object to be
// constant.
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
    {.name = kEdgeChunks,
     .unique = false,
     .required = false,
     .rel = sqlrt::Rel::kO2M,
     .inverse = false,
     .table = kChunksTable,
     .column = kChunksColumn,
     .target_table = kChunksInverseTable,
     .target_id_type = FieldType::kUint64,
     .target = &chunk::Descriptor},
};

constexpr auto kColumns = entity::ColumnsOf(kFields);
// The count is a template argument, so it is worked out at compile time. Of the two edges only
// measurement has kTable as its table.
constexpr auto kForeignKeys = entity::ForeignKeysOf<entity::CountForeignKeys(kEdges, kTable)>(kEdges, kTable);

constexpr entity::EntityDescriptor kDescriptor = {.type_name = "Sequence",
                                                  .label = kLabel,
                                                  .table = kTable,
                                                  .id_type = FieldType::kUuid,
                                                  .id_value_index = entity::kValueIndex<Uuid>,
                                                  .id_settable = true,
                                                  .fields = kFields,
                                                  .columns = kColumns,
                                                  .foreign_keys = kForeignKeys,
                                                  .edges = kEdges};

}  // namespace

const entity::EntityDescriptor& Descriptor() { return kDescriptor; }

}  // namespace vantrel::sequence

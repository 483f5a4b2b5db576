/*
 * Builds at compile time the descriptor through which the generic entity code handles table
 * chunks, from a field list, an edge list and the column lists derived from them. The column check
 * reads that descriptor, while the graph step states the sequence edge a second time, so the two
 * must agree on relation, table and column.
 */
#include "pkg/entity/chunk/chunk.h"

#include "pkg/entity/descriptor.h"
#include "pkg/entity/sequence/sequence.h"
#include "platform/sql/graph.h"

namespace vantrel::chunk {

bool ValidColumn(std::string_view column) { return entity::ValidColumn(Descriptor(), column); }

namespace {

using entity::FieldDescriptor;
using sqlrt::FieldType;

// The id is described apart, in kDescriptor, so a change set finds no field "id" and takes it
// through SetIDValue. The order here is the index order of a change set's field state.
constexpr FieldDescriptor kFields[] = {
    {.name = "chunk",
     .column = kFieldChunk,
     .type = FieldType::kBytes,
     .value_index = entity::kValueIndex<sqlrt::Bytes>},
};

// The target is given as a function, not as a descriptor, so this table can be constexpr although
// the sequence's descriptor is only reached through a call.
constexpr entity::EdgeDescriptor kEdges[] = {
    {.name = kEdgeSequence,
     .unique = true,
     .required = true,
     .rel = sqlrt::Rel::kM2O,
     .inverse = true,
     .table = kSequenceTable,
     .column = kSequenceColumn,
     .target_table = kSequenceInverseTable,
     .target_id_type = FieldType::kUuid,
     .target = &sequence::Descriptor},
};

constexpr auto kColumns = entity::ColumnsOf(kFields);
// The number of foreign keys is a template argument, so it is counted first; both calls must get
// the same edges and table.
constexpr auto kForeignKeys = entity::ForeignKeysOf<entity::CountForeignKeys(kEdges, kTable)>(kEdges, kTable);

constexpr entity::EntityDescriptor kDescriptor = {.type_name = "Chunk",
                                                  .label = kLabel,
                                                  .table = kTable,
                                                  .id_type = FieldType::kUint64,
                                                  .id_value_index = entity::kValueIndex<uint64_t>,
                                                  .id_settable = true,
                                                  .fields = kFields,
                                                  .columns = kColumns,
                                                  .foreign_keys = kForeignKeys,
                                                  .edges = kEdges};

}  // namespace

// The descriptor has static storage, so the pointer a ChangeSet keeps to it stays valid.
const entity::EntityDescriptor& Descriptor() { return kDescriptor; }

// Chunks appears both as the starting table and as the edge's table, because the foreign-key
// column lies on the starting side.
std::shared_ptr<sqlrt::Step> newSequenceStep() {
  return sqlrt::NewStep(sqlrt::StepFrom{.table = std::string(kTable), .column = std::string(kFieldID), .value = {}},
                        sqlrt::StepTo{.table = std::string(kSequenceInverseTable), .column = std::string(kFieldID)},
                        sqlrt::StepEdge{.rel = sqlrt::Rel::kM2O,
                                        .inverse = true,
                                        .table = std::string(kSequenceTable),
                                        .columns = {std::string(kSequenceColumn)}});
}

}  // namespace vantrel::chunk

// Names and rules of table sequences: label, table, columns, the owner and
// chunk edges, the upload-method enumeration, the column check and the
// defaults of the two counters that the start-up registration fills in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "pkg/entity/enum.h"
#include "pkg/entity/schema/enums.h"
#include "pkg/entity/type_list.h"

namespace vantrel::sqlrt {
class Selector;
}
namespace vantrel::entity {
struct EntityDescriptor;
class Sequence;
struct SequenceTraits;
}  // namespace vantrel::entity
namespace vantrel::entity::schema {
struct Sequence;
}

namespace vantrel::sequence {

inline constexpr std::string_view kLabel = "sequence";
inline constexpr std::string_view kTable = "sequences";

inline constexpr std::string_view kFieldID = "id";
inline constexpr std::string_view kFieldTotalDataPoints = "total_data_points";
inline constexpr std::string_view kFieldExpectedFinalSequenceNumber = "expected_final_sequence_number";
inline constexpr std::string_view kFieldUploadMethod = "upload_method";
inline constexpr std::string_view kFieldTotalChunkSize = "total_chunk_size";
inline constexpr std::string_view kFieldTotalChunkCount = "total_chunk_count";

// The owning measurement: the foreign-key column lies in sequences.
inline constexpr std::string_view kEdgeMeasurement = "measurement";
inline constexpr std::string_view kMeasurementTable = "sequences";
inline constexpr std::string_view kMeasurementInverseTable = "measurements";
inline constexpr std::string_view kMeasurementColumn = "measurement_sequences";
// The sequence's chunks: the foreign-key column lies in chunks.
inline constexpr std::string_view kEdgeChunks = "chunks";
inline constexpr std::string_view kChunksTable = "chunks";
inline constexpr std::string_view kChunksInverseTable = "chunks";
inline constexpr std::string_view kChunksColumn = "sequence_chunks";

struct UploadMethodTag {
  static constexpr std::string_view kName = "sequence.UploadMethod";
  static constexpr std::string_view kPackage = "sequence";
  static constexpr std::string_view kField = "upload_method";
  static constexpr std::span<const std::string_view> kValues = entity::schema::kUploadMethods;
};
using UploadMethod = entity::Enum<UploadMethodTag>;

// "sequence: invalid enum value for upload_method field: %q".
Error UploadMethodValidator(const UploadMethod& method);

bool ValidColumn(std::string_view column);

// Set by the start-up registration.
extern uint32_t DefaultTotalDataPoints;
extern uint32_t DefaultExpectedFinalSequenceNumber;
// "Auto"; a constant, not registered.
extern const UploadMethod DefaultUploadMethod;

using OrderOption = std::function<void(sqlrt::Selector&)>;

const entity::EntityDescriptor& Descriptor();

// What the entity list (pkg/entity/entities.h) knows of sequences: the record, its
// traits, its hand-written schema, the enumeration types of its fields
// (alternatives of entity::Value) and the descriptor.
struct Entity {
  using Record = entity::Sequence;
  using Traits = entity::SequenceTraits;
  using Schema = entity::schema::Sequence;
  using Enums = entity::TypeList<UploadMethod>;
  static const entity::EntityDescriptor& Descriptor() { return sequence::Descriptor(); }
};

}  // namespace vantrel::sequence

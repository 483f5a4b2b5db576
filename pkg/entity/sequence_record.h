// The record of one sequences row, its edges and its traits: the generic
// record core (record.h) does the work, this header names it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/entity/chunk/chunk.h"
#include "pkg/entity/config.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement/measurement.h"
#include "pkg/entity/record.h"
#include "pkg/entity/sequence/sequence.h"

namespace vantrel::entity {

class Measurement;
class Chunk;
class MeasurementQuery;
class ChunkQuery;
class SequenceUpdateOne;

struct SequenceEdges {
  std::shared_ptr<entity::Measurement> Measurement;  // the owner, once eager loading found it
  std::vector<std::shared_ptr<entity::Chunk>> Chunks;
  std::array<bool, 2> loadedTypes{};  // measurement, chunks

  Result<std::shared_ptr<entity::Measurement>> MeasurementOrErr() const {
    return OneEdgeOrErr(Measurement, loadedTypes[0], measurement::kLabel, sequence::kEdgeMeasurement);
  }
  Result<std::vector<std::shared_ptr<entity::Chunk>>> ChunksOrErr() const {
    return ManyEdgeOrErr(Chunks, loadedTypes[1], sequence::kEdgeChunks);
  }
};

struct SequenceTraits;

class Sequence : public RecordOps<Sequence, SequenceTraits> {
 public:
  entity::config config;
  Uuid ID;
  uint32_t TotalDataPoints = 0;
  uint32_t ExpectedFinalSequenceNumber = 0;
  sequence::UploadMethod UploadMethod;
  std::optional<uint64_t> TotalChunkSize;   // absent for NULL; a stored 0 is present
  std::optional<uint64_t> TotalChunkCount;  // likewise
  SequenceEdges Edges;
  std::optional<Uuid> measurement_sequences;  // the foreign key, when it was selected or created
  SelectValues selectValues;

  // The edge queries (query path).
  MeasurementQuery QueryMeasurement() const;
  ChunkQuery QueryChunks() const;
  // The update-one builder of this record (write path).
  SequenceUpdateOne Update();
};

class SequenceQuery;
class SequenceMutation;
class SequenceCreate;
class SequenceCreateBulk;
class SequenceUpdate;
class SequenceDelete;
class SequenceDeleteOne;
class SequenceSelect;
class SequenceGroupBy;
class SequenceClient;
struct MeasurementTraits;
struct ChunkTraits;

struct SequenceTraits {
  using Record = entity::Sequence;
  using Edges = SequenceEdges;
  using Mutation = SequenceMutation;
  using Query = SequenceQuery;
  using Create = SequenceCreate;
  using CreateBulk = SequenceCreateBulk;
  using Update = SequenceUpdate;
  using UpdateOne = SequenceUpdateOne;
  using Delete = SequenceDelete;
  using DeleteOne = SequenceDeleteOne;
  using Select = SequenceSelect;
  using GroupBy = SequenceGroupBy;
  using Client = SequenceClient;
  // The traits of the entity at the other end of each edge, in the record's
  // edge order (measurement, chunks).
  using EdgeTargets = std::tuple<MeasurementTraits, ChunkTraits>;

  static const EntityDescriptor& Descriptor() { return sequence::Descriptor(); }
  static constexpr auto kMembers = std::make_tuple(
      &entity::Sequence::ID, &entity::Sequence::TotalDataPoints, &entity::Sequence::ExpectedFinalSequenceNumber,
      &entity::Sequence::UploadMethod, &entity::Sequence::TotalChunkSize, &entity::Sequence::TotalChunkCount,
      &entity::Sequence::measurement_sequences);
  static constexpr auto kEdgeMembers = std::make_tuple(&SequenceEdges::Measurement, &SequenceEdges::Chunks);
};

// Compiled once, in sequence_client.cpp.
VANTREL_ENTITY_RECORD_TEMPLATES(extern template, Sequence);

}  // namespace vantrel::entity

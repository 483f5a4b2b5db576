// The record of one chunks row, its edges and its traits: the generic record
// core (record.h) does the work, this header names it.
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
#include "pkg/entity/record.h"
#include "pkg/entity/sequence/sequence.h"

namespace vantrel::entity {

class Sequence;
class SequenceQuery;
class ChunkUpdateOne;

struct ChunkEdges {
  std::shared_ptr<entity::Sequence> Sequence;  // the owner, once eager loading found it
  std::array<bool, 1> loadedTypes{};           // the sequence edge was asked for

  Result<std::shared_ptr<entity::Sequence>> SequenceOrErr() const {
    return OneEdgeOrErr(Sequence, loadedTypes[0], sequence::kLabel, chunk::kEdgeSequence);
  }
};

struct ChunkTraits;

class Chunk : public RecordOps<Chunk, ChunkTraits> {
 public:
  entity::config config;
  uint64_t ID = 0;
  sqlrt::Bytes Chunk;  // one serialised data-chunk message, kept opaque
  ChunkEdges Edges;
  std::optional<Uuid> sequence_chunks;  // the foreign key, when it was selected
  SelectValues selectValues;

  // The owning sequence's query (query path).
  SequenceQuery QuerySequence() const;
  // The update-one builder of this record (write path).
  ChunkUpdateOne Update();
};

class ChunkQuery;
class ChunkMutation;
class ChunkCreate;
class ChunkCreateBulk;
class ChunkUpdate;
class ChunkDelete;
class ChunkDeleteOne;
class ChunkSelect;
class ChunkGroupBy;
class ChunkClient;
struct SequenceTraits;

struct ChunkTraits {
  using Record = entity::Chunk;
  using Edges = ChunkEdges;
  using Mutation = ChunkMutation;
  using Query = ChunkQuery;
  using Create = ChunkCreate;
  using CreateBulk = ChunkCreateBulk;
  using Update = ChunkUpdate;
  using UpdateOne = ChunkUpdateOne;
  using Delete = ChunkDelete;
  using DeleteOne = ChunkDeleteOne;
  using Select = ChunkSelect;
  using GroupBy = ChunkGroupBy;
  using Client = ChunkClient;
  // The traits of the entity at the other end of each edge, in the record's
  // edge order (sequence).
  using EdgeTargets = std::tuple<SequenceTraits>;

  static const EntityDescriptor& Descriptor() { return chunk::Descriptor(); }
  static constexpr auto kMembers =
      std::make_tuple(&entity::Chunk::ID, &entity::Chunk::Chunk, &entity::Chunk::sequence_chunks);
  static constexpr auto kEdgeMembers = std::make_tuple(&ChunkEdges::Sequence);
};

// Compiled once, in chunk_client.cpp.
VANTREL_ENTITY_RECORD_TEMPLATES(extern template, Chunk);

}  // namespace vantrel::entity

// Names and rules of table chunks: label, table, columns, the owner edge and
// its graph step, and the column check.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "pkg/entity/type_list.h"

namespace vantrel::sqlrt {
class Selector;
struct Step;
}  // namespace vantrel::sqlrt
namespace vantrel::entity {
struct EntityDescriptor;
class Chunk;
struct ChunkTraits;
}  // namespace vantrel::entity
namespace vantrel::entity::schema {
struct Chunk;
}

namespace vantrel::chunk {

inline constexpr std::string_view kLabel = "chunk";
inline constexpr std::string_view kTable = "chunks";

inline constexpr std::string_view kFieldID = "id";
inline constexpr std::string_view kFieldChunk = "chunk";

// The owning sequence: the foreign-key column lies in chunks.
inline constexpr std::string_view kEdgeSequence = "sequence";
inline constexpr std::string_view kSequenceTable = "chunks";
inline constexpr std::string_view kSequenceInverseTable = "sequences";
inline constexpr std::string_view kSequenceColumn = "sequence_chunks";

bool ValidColumn(std::string_view column);

// The step from chunks.id to sequences.id over the many-to-one edge whose
// column sequence_chunks lies in chunks (the inverse of the sequence's chunks).
std::shared_ptr<sqlrt::Step> newSequenceStep();

using OrderOption = std::function<void(sqlrt::Selector&)>;

const entity::EntityDescriptor& Descriptor();

// What the entity list (pkg/entity/entities.h) knows of chunks: the record, its
// traits, its hand-written schema, the enumeration types of its fields
// (alternatives of entity::Value) and the descriptor.
struct Entity {
  using Record = entity::Chunk;
  using Traits = entity::ChunkTraits;
  using Schema = entity::schema::Chunk;
  using Enums = entity::TypeList<>;
  static const entity::EntityDescriptor& Descriptor() { return chunk::Descriptor(); }
};

}  // namespace vantrel::chunk

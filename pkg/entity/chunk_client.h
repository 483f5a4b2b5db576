// The chunk client: the generic per-entity client with the edge queries of
// a record, and its place in Client and Tx, the member Chunk.
#pragma once

#include "pkg/entity/chunk_builders.h"
#include "pkg/entity/chunk_query.h"
#include "pkg/entity/chunk_record.h"
#include "pkg/entity/config.h"
#include "pkg/entity/entity_client.h"
#include "pkg/entity/instantiations.h"

namespace vantrel::entity {

class SequenceQuery;

class ChunkClient : public EntityClient<ChunkTraits> {
 public:
  using EntityClient::EntityClient;

  // Query path: the record's owner, on this client's configuration.
  SequenceQuery QuerySequence(const entity::Chunk& c) const;
};

template <>
struct ClientMember<ChunkTraits> {
  explicit ClientMember(const entity::config& c) : Chunk(c) {}
  ChunkClient& get() { return Chunk; }

  ChunkClient Chunk;
};

// Compiled once, in chunk_client.cpp.
VANTREL_ENTITY_CLIENT_TEMPLATES(extern template, Chunk);

}  // namespace vantrel::entity

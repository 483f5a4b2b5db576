// The chunk client and write path, compiled once here: the generic
// record, client, change-set and builder templates for Chunk (extern
// template everywhere else), the record's Update and the change-set options
// (the by-id one reads through the client's Get).
#include "pkg/entity/chunk_client.h"

#include "pkg/entity/client.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/write_impl.h"

namespace vantrel::entity {

VANTREL_ENTITY_RECORD_TEMPLATES(template, Chunk);

VANTREL_ENTITY_CLIENT_TEMPLATES(template, Chunk);
VANTREL_ENTITY_WRITE_TEMPLATES(template, Chunk);

ChunkUpdateOne Chunk::Update() { return ChunkClient(config).UpdateOne(SharedOrCopy(*this)); }

std::shared_ptr<ChunkMutation> newChunkMutation(entity::config c, Op op,
                                                const std::vector<MutationOption<ChunkMutation>>& options) {
  return NewMutation<ChunkTraits>(std::move(c), op, options);
}

MutationOption<ChunkMutation> withChunk(std::shared_ptr<entity::Chunk> node) {
  return WithRecord<ChunkTraits>(std::move(node));
}

MutationOption<ChunkMutation> withChunkID(uint64_t id) { return WithID<ChunkTraits>(id); }

}  // namespace vantrel::entity

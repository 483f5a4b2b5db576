// The chunk entries of the write path that need the whole client: the
// record's Update and the option whose old-value loader reads through the
// client's Get.
#include "pkg/entity/chunk_client.h"

#include "pkg/entity/client.h"

namespace vantrel::entity {

ChunkUpdateOne Chunk::Update() { return ChunkClient(config).UpdateOne(SharedOrCopy(*this)); }

MutationOption<ChunkMutation> withChunkID(uint64_t id) { return WithID<ChunkTraits>(id); }

}  // namespace vantrel::entity

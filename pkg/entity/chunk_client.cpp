// The chunk client and write path, compiled once here: the generic
// record, client, change-set and builder templates for Chunk (extern
// template everywhere else), the record's Update and the change-set options
// (the by-id one reads through the client's Get).
#include "pkg/entity/chunk_client.h"

#include "pkg/entity/client.h"
#include "pkg/entity/write_impl.h"

namespace vantrel::entity {

template class RecordOps<Chunk, ChunkTraits>;
template Result<std::vector<sqlrt::ScanHolder>> ScanValues<ChunkTraits>(const std::vector<std::string>&);
template Error AssignValues<ChunkTraits>(Chunk&, const std::vector<std::string>&, std::vector<sqlrt::ScanHolder>&);
template Result<Value> SelectedValue<ChunkTraits>(const Chunk&, std::string_view);
template std::string RecordString<ChunkTraits>(const Chunk&);
template void UnwrapRecord<ChunkTraits>(Chunk&);

template class EntityClient<ChunkTraits>;
template class EntityMutation<ChunkTraits>;
template class CreateBuilder<ChunkCreate, ChunkTraits>;
template class CreateBulkBuilder<ChunkCreateBulk, ChunkTraits>;
template class UpdateSetters<ChunkUpdate, ChunkTraits>;
template class UpdateBuilder<ChunkUpdate, ChunkTraits>;
template class UpdateSetters<ChunkUpdateOne, ChunkTraits>;
template class UpdateOneBuilder<ChunkUpdateOne, ChunkTraits>;
template class DeleteBuilder<ChunkDelete, ChunkTraits>;
template class DeleteOneBuilder<ChunkDeleteOne, ChunkTraits>;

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

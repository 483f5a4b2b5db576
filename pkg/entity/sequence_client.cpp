// The sequence client and write path, compiled once here: the generic
// record, client, change-set and builder templates for Sequence (extern
// template everywhere else), the record's Update and the change-set options
// (the by-id one reads through the client's Get).
#include "pkg/entity/sequence_client.h"

#include "pkg/entity/client.h"
#include "pkg/entity/write_impl.h"

namespace vantrel::entity {

template class RecordOps<Sequence, SequenceTraits>;
template Result<std::vector<sqlrt::ScanHolder>> ScanValues<SequenceTraits>(const std::vector<std::string>&);
template Error AssignValues<SequenceTraits>(Sequence&, const std::vector<std::string>&,
                                            std::vector<sqlrt::ScanHolder>&);
template Result<Value> SelectedValue<SequenceTraits>(const Sequence&, std::string_view);
template std::string RecordString<SequenceTraits>(const Sequence&);
template void UnwrapRecord<SequenceTraits>(Sequence&);

template class EntityClient<SequenceTraits>;
template class EntityMutation<SequenceTraits>;
template class CreateBuilder<SequenceCreate, SequenceTraits>;
template class CreateBulkBuilder<SequenceCreateBulk, SequenceTraits>;
template class UpdateSetters<SequenceUpdate, SequenceTraits>;
template class UpdateBuilder<SequenceUpdate, SequenceTraits>;
template class UpdateSetters<SequenceUpdateOne, SequenceTraits>;
template class UpdateOneBuilder<SequenceUpdateOne, SequenceTraits>;
template class DeleteBuilder<SequenceDelete, SequenceTraits>;
template class DeleteOneBuilder<SequenceDeleteOne, SequenceTraits>;

SequenceUpdateOne Sequence::Update() { return SequenceClient(config).UpdateOne(SharedOrCopy(*this)); }

std::shared_ptr<SequenceMutation> newSequenceMutation(entity::config c, Op op,
                                                      const std::vector<MutationOption<SequenceMutation>>& options) {
  return NewMutation<SequenceTraits>(std::move(c), op, options);
}

MutationOption<SequenceMutation> withSequence(std::shared_ptr<Sequence> node) {
  return WithRecord<SequenceTraits>(std::move(node));
}

MutationOption<SequenceMutation> withSequenceID(Uuid id) { return WithID<SequenceTraits>(id); }

}  // namespace vantrel::entity

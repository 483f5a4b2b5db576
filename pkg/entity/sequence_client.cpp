// The sequence client and write path, compiled once here: the generic
// record, client, change-set and builder templates for Sequence (extern
// template everywhere else), the record's Update and the change-set options
// (the by-id one reads through the client's Get).
#include "pkg/entity/sequence_client.h"

#include "pkg/entity/client.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/write_impl.h"

namespace vantrel::entity {

VANTREL_ENTITY_RECORD_TEMPLATES(template, Sequence);

VANTREL_ENTITY_CLIENT_TEMPLATES(template, Sequence);
VANTREL_ENTITY_WRITE_TEMPLATES(template, Sequence);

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

// The sequence entries of the write path that need the whole client: the
// record's Update and the option whose old-value loader reads through the
// client's Get.
#include "pkg/entity/sequence_client.h"

#include "pkg/entity/client.h"

namespace vantrel::entity {

SequenceUpdateOne Sequence::Update() { return SequenceClient(config).UpdateOne(SharedOrCopy(*this)); }

MutationOption<SequenceMutation> withSequenceID(Uuid id) { return WithID<SequenceTraits>(id); }

}  // namespace vantrel::entity

// The base-time entries of the write path that need the whole client: the
// record's Update and the option whose old-value loader reads through the
// client's Get.
#include "pkg/entity/basetime_client.h"

#include "pkg/entity/client.h"

namespace vantrel::entity {

BaseTimeUpdateOne BaseTime::Update() { return BaseTimeClient(config).UpdateOne(SharedOrCopy(*this)); }

MutationOption<BaseTimeMutation> withBaseTimeID(int64_t id) { return WithID<BaseTimeTraits>(id); }

}  // namespace vantrel::entity

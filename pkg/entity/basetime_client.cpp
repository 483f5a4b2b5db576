// The base-time client and write path, compiled once here: the generic
// record, client, change-set and builder templates for BaseTime (extern
// template everywhere else), the record's Update and the change-set options
// (the by-id one reads through the client's Get).
#include "pkg/entity/basetime_client.h"

#include "pkg/entity/client.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/write_impl.h"

namespace vantrel::entity {

VANTREL_ENTITY_RECORD_TEMPLATES(template, BaseTime);

VANTREL_ENTITY_CLIENT_TEMPLATES(template, BaseTime);
VANTREL_ENTITY_WRITE_TEMPLATES(template, BaseTime);

BaseTimeUpdateOne BaseTime::Update() { return BaseTimeClient(config).UpdateOne(SharedOrCopy(*this)); }

std::shared_ptr<BaseTimeMutation> newBaseTimeMutation(entity::config c, Op op,
                                                      const std::vector<MutationOption<BaseTimeMutation>>& options) {
  return NewMutation<BaseTimeTraits>(std::move(c), op, options);
}

MutationOption<BaseTimeMutation> withBaseTime(std::shared_ptr<BaseTime> node) {
  return WithRecord<BaseTimeTraits>(std::move(node));
}

MutationOption<BaseTimeMutation> withBaseTimeID(int64_t id) { return WithID<BaseTimeTraits>(id); }

}  // namespace vantrel::entity

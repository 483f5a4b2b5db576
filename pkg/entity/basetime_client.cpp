// The base-time client and write path, compiled once here: the generic
// record, client, change-set and builder templates for BaseTime (extern
// template everywhere else), the record's Update and the change-set options
// (the by-id one reads through the client's Get).
#include "pkg/entity/basetime_client.h"

#include "pkg/entity/client.h"
#include "pkg/entity/write_impl.h"

namespace vantrel::entity {

template class RecordOps<BaseTime, BaseTimeTraits>;
template Result<std::vector<sqlrt::ScanHolder>> ScanValues<BaseTimeTraits>(const std::vector<std::string>&);
template Error AssignValues<BaseTimeTraits>(BaseTime&, const std::vector<std::string>&,
                                            std::vector<sqlrt::ScanHolder>&);
template Result<Value> SelectedValue<BaseTimeTraits>(const BaseTime&, std::string_view);
template std::string RecordString<BaseTimeTraits>(const BaseTime&);
template void UnwrapRecord<BaseTimeTraits>(BaseTime&);

template class EntityClient<BaseTimeTraits>;
template class EntityMutation<BaseTimeTraits>;
template class CreateBuilder<BaseTimeCreate, BaseTimeTraits>;
template class CreateBulkBuilder<BaseTimeCreateBulk, BaseTimeTraits>;
template class UpdateSetters<BaseTimeUpdate, BaseTimeTraits>;
template class UpdateBuilder<BaseTimeUpdate, BaseTimeTraits>;
template class UpdateSetters<BaseTimeUpdateOne, BaseTimeTraits>;
template class UpdateOneBuilder<BaseTimeUpdateOne, BaseTimeTraits>;
template class DeleteBuilder<BaseTimeDelete, BaseTimeTraits>;
template class DeleteOneBuilder<BaseTimeDeleteOne, BaseTimeTraits>;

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

// The measurement client and write path, compiled once here: the generic
// record, client, change-set and builder templates for Measurement (extern
// template everywhere else), the record's Update and the change-set options
// (the by-id one reads through the client's Get).
#include "pkg/entity/measurement_client.h"

#include "pkg/entity/client.h"
#include "pkg/entity/write_impl.h"

namespace vantrel::entity {

template class RecordOps<Measurement, MeasurementTraits>;
template Result<std::vector<sqlrt::ScanHolder>> ScanValues<MeasurementTraits>(const std::vector<std::string>&);
template Error AssignValues<MeasurementTraits>(Measurement&, const std::vector<std::string>&,
                                               std::vector<sqlrt::ScanHolder>&);
template Result<Value> SelectedValue<MeasurementTraits>(const Measurement&, std::string_view);
template std::string RecordString<MeasurementTraits>(const Measurement&);
template void UnwrapRecord<MeasurementTraits>(Measurement&);

template class EntityClient<MeasurementTraits>;
template class EntityMutation<MeasurementTraits>;
template class CreateBuilder<MeasurementCreate, MeasurementTraits>;
template class CreateBulkBuilder<MeasurementCreateBulk, MeasurementTraits>;
template class UpdateSetters<MeasurementUpdate, MeasurementTraits>;
template class UpdateBuilder<MeasurementUpdate, MeasurementTraits>;
template class UpdateSetters<MeasurementUpdateOne, MeasurementTraits>;
template class UpdateOneBuilder<MeasurementUpdateOne, MeasurementTraits>;
template class DeleteBuilder<MeasurementDelete, MeasurementTraits>;
template class DeleteOneBuilder<MeasurementDeleteOne, MeasurementTraits>;

MeasurementUpdateOne Measurement::Update() { return MeasurementClient(config).UpdateOne(SharedOrCopy(*this)); }

std::shared_ptr<MeasurementMutation> newMeasurementMutation(
    entity::config c, Op op, const std::vector<MutationOption<MeasurementMutation>>& options) {
  return NewMutation<MeasurementTraits>(std::move(c), op, options);
}

MutationOption<MeasurementMutation> withMeasurement(std::shared_ptr<Measurement> node) {
  return WithRecord<MeasurementTraits>(std::move(node));
}

MutationOption<MeasurementMutation> withMeasurementID(Uuid id) { return WithID<MeasurementTraits>(id); }

}  // namespace vantrel::entity

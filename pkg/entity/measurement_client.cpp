// The measurement client and write path, compiled once here: the generic
// record, client, change-set and builder templates for Measurement (extern
// template everywhere else), the record's Update and the change-set options
// (the by-id one reads through the client's Get).
#include "pkg/entity/measurement_client.h"

#include "pkg/entity/client.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/write_impl.h"

namespace vantrel::entity {

VANTREL_ENTITY_RECORD_TEMPLATES(template, Measurement);

VANTREL_ENTITY_CLIENT_TEMPLATES(template, Measurement);
VANTREL_ENTITY_WRITE_TEMPLATES(template, Measurement);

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

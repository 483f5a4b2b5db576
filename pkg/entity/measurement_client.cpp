// The measurement entries of the write path that need the whole client: the
// record's Update and the option whose old-value loader reads through the
// client's Get.
#include "pkg/entity/measurement_client.h"

#include "pkg/entity/client.h"

namespace vantrel::entity {

MeasurementUpdateOne Measurement::Update() { return MeasurementClient(config).UpdateOne(SharedOrCopy(*this)); }

MutationOption<MeasurementMutation> withMeasurementID(Uuid id) { return WithID<MeasurementTraits>(id); }

}  // namespace vantrel::entity

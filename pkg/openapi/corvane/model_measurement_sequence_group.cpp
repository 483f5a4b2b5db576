/*
 * Defines the table that ties the JSON keys of a sequence to the members of
 * MeasurementSequenceGroup.
 */
#include "pkg/openapi/corvane/model_measurement_sequence_group.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

// The counts and the final sequence number are std::optional members, so an absent one differs
// from 0; the uuid and both times are plain members.
OPENAPI_DEFINE_MODEL(MeasurementSequenceGroup, Required("uuid", &MeasurementSequenceGroup::Uuid),
                     Optional("expected_data_points", &MeasurementSequenceGroup::ExpectedDataPoints),
                     Optional("received_data_points", &MeasurementSequenceGroup::ReceivedDataPoints),
                     Optional("received_chunks_count", &MeasurementSequenceGroup::ReceivedChunksCount),
                     Optional("final_sequence_number", &MeasurementSequenceGroup::FinalSequenceNumber),
                     Required("created_at", &MeasurementSequenceGroup::CreatedAt),
                     Required("updated_at", &MeasurementSequenceGroup::UpdatedAt))

}  // namespace vantrel::openapi

/*
 * Defines the JSON table of MeasurementSequenceGroupReplace; both entries are optional, so a body
 * may carry either number without the other.
 */
#include "pkg/openapi/corvane/model_measurement_sequence_group_replace.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(MeasurementSequenceGroupReplace,
                     Optional("expected_data_points", &MeasurementSequenceGroupReplace::ExpectedDataPoints),
                     Optional("final_sequence_number", &MeasurementSequenceGroupReplace::FinalSequenceNumber))

}  // namespace vantrel::openapi

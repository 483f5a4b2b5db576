/*
 * Defines the JSON table of the sequence totals, where each entry is optional.
 */
#include "pkg/openapi/corvane/model_measurement_sequences_summary.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

// Each key is spelled out apart from its member, so renaming a member here leaves the JSON
// unchanged.
OPENAPI_DEFINE_MODEL(MeasurementSequencesSummary,
                     Optional("received_chunks_ratio", &MeasurementSequencesSummary::ReceivedChunksRatio),
                     Optional("received_data_points", &MeasurementSequencesSummary::ReceivedDataPoints),
                     Optional("expected_data_points", &MeasurementSequencesSummary::ExpectedDataPoints),
                     Optional("status", &MeasurementSequencesSummary::Status))

}  // namespace vantrel::openapi

/*
 * Maps a reported measurement to nineteen JSON keys, fifteen bound as required and four as
 * optional. Nested values have types of their own: the base time kind is checked against a fixed
 * list, and each marker resolves to a point or a range.
 */
#include "pkg/openapi/corvane/model_measurement.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

// The quoted key is the JSON form and the pointer names the member, so the two can be renamed
// separately. Required or Optional must follow the member's declaration in the header.
OPENAPI_DEFINE_MODEL(Measurement, Required("uuid", &Measurement::Uuid), Required("name", &Measurement::Name),
                     Required("description", &Measurement::Description), Required("basetime", &Measurement::Basetime),
                     Required("basetime_type", &Measurement::BasetimeType),
                     Optional("max_priority_basetime_id", &Measurement::MaxPriorityBasetimeId),
                     Required("edge_uuid", &Measurement::EdgeUuid), Required("duration", &Measurement::Duration),
                     Optional("max_elapsed_time", &Measurement::MaxElapsedTime),
                     Optional("completed", &Measurement::Completed), Required("protected", &Measurement::Protected),
                     Required("sequences", &Measurement::Sequences), Optional("markers", &Measurement::Markers),
                     Required("created_at", &Measurement::CreatedAt), Required("updated_at", &Measurement::UpdatedAt),
                     Required("processed_ratio", &Measurement::ProcessedRatio), Required("ended", &Measurement::Ended),
                     Required("status", &Measurement::Status),
                     Required("received_data_points", &Measurement::ReceivedDataPoints))

}  // namespace vantrel::openapi

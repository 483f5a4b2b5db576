/*
 * Binds the point detail's single member to occurred_elapsed_time as optional, a key the range
 * detail does not have.
 */
#include "pkg/openapi/corvane/model_measurement_marker_detail_point.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(MeasurementMarkerDetailPoint,
                     Optional("occurred_elapsed_time", &MeasurementMarkerDetailPoint::OccurredElapsedTime))

}  // namespace vantrel::openapi

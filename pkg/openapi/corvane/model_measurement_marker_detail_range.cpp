/*
 * Binds the two ends of the range detail to separate optional keys, neither of which the point
 * detail has.
 */
#include "pkg/openapi/corvane/model_measurement_marker_detail_range.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(MeasurementMarkerDetailRange,
                     Optional("start_elapsed_time", &MeasurementMarkerDetailRange::StartElapsedTime),
                     Optional("end_elapsed_time", &MeasurementMarkerDetailRange::EndElapsedTime))

}  // namespace vantrel::openapi

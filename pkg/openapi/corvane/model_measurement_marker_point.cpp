/*
 * Maps a point marker to ten JSON keys, all bound as required.
 */
#include "pkg/openapi/corvane/model_measurement_marker_point.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

// The range marker binds the same ten keys, and MeasurementMarker tries both lists on the same
// JSON. A key changed in only one of them can change which variant a marker resolves to.
OPENAPI_DEFINE_MODEL(MeasurementMarkerPoint, Required("uuid", &MeasurementMarkerPoint::Uuid),
                     Required("name", &MeasurementMarkerPoint::Name),
                     Required("description", &MeasurementMarkerPoint::Description),
                     Required("type", &MeasurementMarkerPoint::Type), Required("tag", &MeasurementMarkerPoint::Tag),
                     Required("created_at", &MeasurementMarkerPoint::CreatedAt),
                     Required("created_by", &MeasurementMarkerPoint::CreatedBy),
                     Required("updated_at", &MeasurementMarkerPoint::UpdatedAt),
                     Required("updated_by", &MeasurementMarkerPoint::UpdatedBy),
                     Required("detail", &MeasurementMarkerPoint::Detail))

}  // namespace vantrel::openapi

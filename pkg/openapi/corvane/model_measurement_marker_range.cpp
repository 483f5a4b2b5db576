/*
 * Maps a range marker to ten JSON keys, all bound as required.
 */
#include "pkg/openapi/corvane/model_measurement_marker_range.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

// These keys match the point marker's list one for one, so the keys alone at this level cannot
// tell the variants apart; the difference lies inside detail. Keep both lists in step.
OPENAPI_DEFINE_MODEL(MeasurementMarkerRange, Required("uuid", &MeasurementMarkerRange::Uuid),
                     Required("name", &MeasurementMarkerRange::Name),
                     Required("description", &MeasurementMarkerRange::Description),
                     Required("type", &MeasurementMarkerRange::Type), Required("tag", &MeasurementMarkerRange::Tag),
                     Required("created_at", &MeasurementMarkerRange::CreatedAt),
                     Required("created_by", &MeasurementMarkerRange::CreatedBy),
                     Required("updated_at", &MeasurementMarkerRange::UpdatedAt),
                     Required("updated_by", &MeasurementMarkerRange::UpdatedBy),
                     Required("detail", &MeasurementMarkerRange::Detail))

}  // namespace vantrel::openapi

/*
 * Defines the JSON table of the trash listing, where both the list and its count may be unset.
 */
#include "pkg/openapi/corvane/model_trashed_measurements.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(TrashedMeasurements, Optional("items", &TrashedMeasurements::Items),
                     Optional("total_count", &TrashedMeasurements::TotalCount))

}  // namespace vantrel::openapi

/*
 * Defines the JSON table of UpdateMeasBaseTime; each entry is optional, so an unset priority or
 * elapsed time stays distinct from 0.
 */
#include "pkg/openapi/corvane/model_update_meas_base_time.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(UpdateMeasBaseTime, Optional("basetime", &UpdateMeasBaseTime::Basetime),
                     Optional("priority", &UpdateMeasBaseTime::Priority), Optional("name", &UpdateMeasBaseTime::Name),
                     Optional("elapsed_time", &UpdateMeasBaseTime::ElapsedTime))

}  // namespace vantrel::openapi

/*
 * Defines the JSON table of ReplaceMeas; since each entry is optional, a body can name just the
 * properties to change.
 */
#include "pkg/openapi/corvane/model_replace_meas.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(ReplaceMeas, Optional("name", &ReplaceMeas::Name),
                     Optional("description", &ReplaceMeas::Description),
                     Optional("basetime_type", &ReplaceMeas::BasetimeType))

}  // namespace vantrel::openapi

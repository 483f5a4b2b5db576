/*
 * Binds the version reply's single member to the JSON key version, as required.
 */
#include "pkg/openapi/corvane/model_get_version_200_response.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(GetVersion200Response, Required("version", &GetVersion200Response::Version))

}  // namespace vantrel::openapi

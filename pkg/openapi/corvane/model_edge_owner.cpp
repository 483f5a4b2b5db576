/*
 * Binds the owner's single member to the JSON key user_uuid, as required.
 */
#include "pkg/openapi/corvane/model_edge_owner.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(EdgeOwner, Required("user_uuid", &EdgeOwner::UserUuid))

}  // namespace vantrel::openapi

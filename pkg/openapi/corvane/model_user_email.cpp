/*
 * Defines the JSON table of one e-mail address, the element type of the list in User; each entry
 * is required.
 */
#include "pkg/openapi/corvane/model_user_email.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(UserEmail, Required("id", &UserEmail::Id), Required("address", &UserEmail::Address),
                     Required("verified", &UserEmail::Verified), Required("created_at", &UserEmail::CreatedAt),
                     Required("updated_at", &UserEmail::UpdatedAt))

}  // namespace vantrel::openapi

/*
 * Defines the JSON table of a user, which nests the e-mail and password models.
 */
#include "pkg/openapi/corvane/model_user.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

// Each entry is required, including the two lists, whose members are nevertheless std::optional
// and so can be without a value.
OPENAPI_DEFINE_MODEL(User, Required("uuid", &User::Uuid), Required("name", &User::Name),
                     Required("nickname", &User::Nickname), Required("disabled", &User::Disabled),
                     Required("description", &User::Description), Required("is_super", &User::IsSuper),
                     Required("emails", &User::Emails), Required("last_sign_in_at", &User::LastSignInAt),
                     Required("roles", &User::Roles), Required("password", &User::Password),
                     Required("created_at", &User::CreatedAt), Required("updated_at", &User::UpdatedAt))

}  // namespace vantrel::openapi

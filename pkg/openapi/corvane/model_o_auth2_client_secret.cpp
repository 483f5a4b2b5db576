/*
 * Defines the JSON table of a client secret; the secret text is the one optional entry, so an
 * entry can be described without it.
 */
#include "pkg/openapi/corvane/model_o_auth2_client_secret.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(OAuth2ClientSecret, Required("id", &OAuth2ClientSecret::Id),
                     Required("name", &OAuth2ClientSecret::Name), Optional("secret", &OAuth2ClientSecret::Secret),
                     Required("last_used_at", &OAuth2ClientSecret::LastUsedAt),
                     Required("created_at", &OAuth2ClientSecret::CreatedAt))

}  // namespace vantrel::openapi

/*
 * Maps the token reply to its JSON keys, all six bound as optional, so code that uses a reply has
 * to test each member before taking its value.
 */
#include "pkg/openapi/corvane/model_issue_token_200_response.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(IssueToken200Response, Optional("access_token", &IssueToken200Response::AccessToken),
                     Optional("expires_in", &IssueToken200Response::ExpiresIn),
                     Optional("refresh_token", &IssueToken200Response::RefreshToken),
                     Optional("refresh_token_expires_in", &IssueToken200Response::RefreshTokenExpiresIn),
                     Optional("scope", &IssueToken200Response::Scope),
                     Optional("token_type", &IssueToken200Response::TokenType))

}  // namespace vantrel::openapi

// The reply of the token issue.
// Kept for completeness; unused by the command.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

// Every member is a std::optional and starts empty, so a default-built reply holds no values.
class IssueToken200Response final : public MappedNullable {
 public:
  std::optional<std::string> AccessToken;
  // Zero and absent differ: an optional that holds 0 still tests true.
  std::optional<int64_t> ExpiresIn;
  std::optional<std::string> RefreshToken;
  // Held separately from ExpiresIn, so either one can be present without the other.
  std::optional<int64_t> RefreshTokenExpiresIn;
  std::optional<std::string> Scope;
  std::optional<std::string> TokenType;

  OPENAPI_OPTIONAL(IssueToken200Response, std::string, AccessToken)
  OPENAPI_OPTIONAL(IssueToken200Response, int64_t, ExpiresIn)
  OPENAPI_OPTIONAL(IssueToken200Response, std::string, RefreshToken)
  OPENAPI_OPTIONAL(IssueToken200Response, int64_t, RefreshTokenExpiresIn)
  OPENAPI_OPTIONAL(IssueToken200Response, std::string, Scope)
  OPENAPI_OPTIONAL(IssueToken200Response, std::string, TokenType)

  OPENAPI_MODEL(IssueToken200Response)
};

}  // namespace vantrel::openapi

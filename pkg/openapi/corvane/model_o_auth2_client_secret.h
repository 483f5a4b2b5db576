// One client secret of an edge.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class OAuth2ClientSecret final : public MappedNullable {
 public:
  // The initialiser matters, as a plain integer would otherwise be indeterminate in a default-made
  // object.
  int32_t Id = 0;
  std::string Name;
  // Can be unset, so test it before reading; an unset secret is not the same as an empty text.
  std::optional<std::string> Secret;
  Time LastUsedAt;
  Time CreatedAt;

  OPENAPI_REQUIRED(OAuth2ClientSecret, int32_t, Id)
  OPENAPI_REQUIRED(OAuth2ClientSecret, std::string, Name)
  OPENAPI_OPTIONAL(OAuth2ClientSecret, std::string, Secret)
  OPENAPI_REQUIRED(OAuth2ClientSecret, Time, LastUsedAt)
  OPENAPI_REQUIRED(OAuth2ClientSecret, Time, CreatedAt)

  OPENAPI_MODEL(OAuth2ClientSecret)
};

}  // namespace vantrel::openapi

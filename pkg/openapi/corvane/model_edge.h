// The edge that a credential belongs to.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_edge_owner.h"
#include "pkg/openapi/corvane/model_o_auth2_client_secret.h"

namespace vantrel::openapi {

class Edge final : public MappedNullable {
 public:
  std::string Uuid;
  std::string Name;
  std::string Nickname;
  std::string Description;
  // An empty optional keeps a missing owner apart from an owner whose UserUuid is empty text.
  std::optional<EdgeOwner> Owner;
  std::optional<std::string> ClientSecret;
  // No value and an empty list are two different states, so test the optional before going through
  // the list.
  std::optional<std::vector<OAuth2ClientSecret>> Secrets;
  Time CreatedAt;
  Time UpdatedAt;

  // Each macro follows its member's declaration; a std::optional member takes OPENAPI_OPTIONAL
  // with the inner type.
  OPENAPI_REQUIRED(Edge, std::string, Uuid)
  OPENAPI_REQUIRED(Edge, std::string, Name)
  OPENAPI_REQUIRED(Edge, std::string, Nickname)
  OPENAPI_REQUIRED(Edge, std::string, Description)
  OPENAPI_OPTIONAL(Edge, EdgeOwner, Owner)
  OPENAPI_OPTIONAL(Edge, std::string, ClientSecret)
  OPENAPI_OPTIONAL(Edge, std::vector<OAuth2ClientSecret>, Secrets)
  OPENAPI_REQUIRED(Edge, Time, CreatedAt)
  OPENAPI_REQUIRED(Edge, Time, UpdatedAt)

  OPENAPI_MODEL(Edge)
};

}  // namespace vantrel::openapi

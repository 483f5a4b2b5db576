// The token issue.
// Kept for completeness; unused by the command.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/openapi/corvane/model_issue_token_200_response.h"
#include "pkg/openapi/corvane/response.h"
#include "pkg/openapi/corvane/service.h"
#include "platform/context.h"

namespace vantrel::openapi {

// Declared ahead because the request holds a pointer to the service while the service's methods
// return the request by value.
class AuthenticationServiceOAuth2APIService;

// POST /auth/oauth2/token
struct ApiIssueTokenRequest {
  Context ctx = Context::Background();
  // Not owned. Execute calls through it without a check, so a request has to start from
  // IssueToken; a default-constructed one holds null here.
  AuthenticationServiceOAuth2APIService* ApiService = nullptr;
  // Optional, so that a field never set can be told from one set to an empty text;
  // IssueTokenExecute leaves the unset ones out of the form.
  std::optional<std::string> grantType;
  std::optional<std::string> refreshToken;
  std::optional<std::string> tenantUuid;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> clientId;
  std::optional<std::string> clientSecret;
  std::optional<std::string> clientCertification;
  std::optional<std::string> redirectUri;
  std::optional<std::string> codeVerifier;
  std::optional<std::string> code;

  // Works on a copy and leaves the receiver as it was, so the returned request must be kept or
  // chained: r.GrantType(a).Code(b) carries both values, while r.GrantType(a) on its own line
  // changes nothing in r. The other setters work the same way.
  ApiIssueTokenRequest GrantType(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.grantType = std::move(v);
    return r;
  }
  ApiIssueTokenRequest RefreshToken(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.refreshToken = std::move(v);
    return r;
  }
  ApiIssueTokenRequest TenantUuid(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.tenantUuid = std::move(v);
    return r;
  }
  ApiIssueTokenRequest Username(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.username = std::move(v);
    return r;
  }
  ApiIssueTokenRequest Password(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.password = std::move(v);
    return r;
  }
  ApiIssueTokenRequest ClientId(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.clientId = std::move(v);
    return r;
  }
  ApiIssueTokenRequest ClientSecret(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.clientSecret = std::move(v);
    return r;
  }
  ApiIssueTokenRequest ClientCertification(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.clientCertification = std::move(v);
    return r;
  }
  ApiIssueTokenRequest RedirectUri(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.redirectUri = std::move(v);
    return r;
  }
  ApiIssueTokenRequest CodeVerifier(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.codeVerifier = std::move(v);
    return r;
  }
  ApiIssueTokenRequest Code(std::string v) const {
    ApiIssueTokenRequest r = *this;
    r.code = std::move(v);
    return r;
  }

  // Leaves the request unchanged, so it can be run again; each run builds the form anew from the
  // fields.
  ApiResult<IssueToken200Response> Execute() const;
};

class AuthenticationServiceOAuth2APIService : public service {
 public:
  using service::service;

  // The request record of IssueToken, every optional part absent.
  ApiIssueTokenRequest IssueToken(const Context& ctx);
  // Takes context and fields from r alone; the service keeps no state of the call.
  ApiResult<IssueToken200Response> IssueTokenExecute(const ApiIssueTokenRequest& r) const;
};

}  // namespace vantrel::openapi

/*
 * Requests a token by posting a form. IssueToken starts a request holding just the context and the
 * service, the caller then sets the optional fields, and Execute passes the request to
 * IssueTokenExecute, which turns the fields that are set into form entries. No check is made here
 * that the chosen fields suit the grant type.
 */
#include "pkg/openapi/corvane/api_authentication_service_o_auth2.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::openapi {

ApiIssueTokenRequest AuthenticationServiceOAuth2APIService::IssueToken(const Context& ctx) {
  ApiIssueTokenRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  return r;
}

ApiResult<IssueToken200Response> AuthenticationServiceOAuth2APIService::IssueTokenExecute(
    const ApiIssueTokenRequest& r) const {
  static constexpr Operation kOp{"AuthenticationServiceOAuth2APIService.IssueToken", "POST", "/auth/oauth2/token",
                                 "application/x-www-form-urlencoded", true};
  OperationInput in;
  // The test is for presence, not content: a field set to an empty text still gets its call, an
  // unset one gets none. With just grantType and code set, two calls run, grant_type and then
  // code.
  if (r.grantType) parameterAddToHeaderOrQuery(in.form, "grant_type", Value(*r.grantType), "", "");
  if (r.refreshToken) parameterAddToHeaderOrQuery(in.form, "refresh_token", Value(*r.refreshToken), "", "");
  if (r.tenantUuid) parameterAddToHeaderOrQuery(in.form, "tenant_uuid", Value(*r.tenantUuid), "", "");
  if (r.username) parameterAddToHeaderOrQuery(in.form, "username", Value(*r.username), "", "");
  if (r.password) parameterAddToHeaderOrQuery(in.form, "password", Value(*r.password), "", "");
  if (r.clientId) parameterAddToHeaderOrQuery(in.form, "client_id", Value(*r.clientId), "", "");
  if (r.clientSecret) parameterAddToHeaderOrQuery(in.form, "client_secret", Value(*r.clientSecret), "", "");
  if (r.clientCertification)
    parameterAddToHeaderOrQuery(in.form, "client_certification", Value(*r.clientCertification), "", "");
  if (r.redirectUri) parameterAddToHeaderOrQuery(in.form, "redirect_uri", Value(*r.redirectUri), "", "");
  if (r.codeVerifier) parameterAddToHeaderOrQuery(in.form, "code_verifier", Value(*r.codeVerifier), "", "");
  if (r.code) parameterAddToHeaderOrQuery(in.form, "code", Value(*r.code), "", "");
  return client_->SendFor<IssueToken200Response>(r.ctx, kOp, in);
}

ApiResult<IssueToken200Response> ApiIssueTokenRequest::Execute() const { return ApiService->IssueTokenExecute(*this); }

}  // namespace vantrel::openapi

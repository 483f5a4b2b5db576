/*
 * Asks the server which user the caller is; the request made by GetMe holds a plain pointer to its
 * service, so the service must still exist when Execute is called.
 */
#include "pkg/openapi/corvane/api_authentication_service_me.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::openapi {

ApiGetMeRequest AuthenticationServiceMeAPIService::GetMe(const Context& ctx) {
  ApiGetMeRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  return r;
}

ApiResult<User> AuthenticationServiceMeAPIService::GetMeExecute(const ApiGetMeRequest& r) const {
  static constexpr Operation kOp{"AuthenticationServiceMeAPIService.GetMe", "GET", "/auth/users/me", "", true};
  OperationInput in;
  return client_->SendFor<User>(r.ctx, kOp, in);
}

ApiResult<User> ApiGetMeRequest::Execute() const { return ApiService->GetMeExecute(*this); }

}  // namespace vantrel::openapi

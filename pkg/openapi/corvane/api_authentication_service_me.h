// The identity of the caller as a user.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/openapi/corvane/model_user.h"
#include "pkg/openapi/corvane/response.h"
#include "pkg/openapi/corvane/service.h"
#include "platform/context.h"

namespace vantrel::openapi {

class AuthenticationServiceMeAPIService;

// GET /auth/users/me
struct ApiGetMeRequest {
  Context ctx = Context::Background();
  AuthenticationServiceMeAPIService* ApiService = nullptr;

  ApiResult<User> Execute() const;
};

class AuthenticationServiceMeAPIService : public service {
 public:
  using service::service;

  // The request record of GetMe, every optional part absent.
  ApiGetMeRequest GetMe(const Context& ctx);
  ApiResult<User> GetMeExecute(const ApiGetMeRequest& r) const;
};

}  // namespace vantrel::openapi

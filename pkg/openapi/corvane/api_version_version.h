// The server's API version.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/openapi/corvane/model_get_version_200_response.h"
#include "pkg/openapi/corvane/response.h"
#include "pkg/openapi/corvane/service.h"
#include "platform/context.h"

namespace vantrel::openapi {

class VersionVersionAPIService;

// GET /v1/version
struct ApiGetVersionRequest {
  Context ctx = Context::Background();
  VersionVersionAPIService* ApiService = nullptr;

  ApiResult<GetVersion200Response> Execute() const;
};

class VersionVersionAPIService : public service {
 public:
  using service::service;

  // The request record of GetVersion, every optional part absent.
  ApiGetVersionRequest GetVersion(const Context& ctx);
  ApiResult<GetVersion200Response> GetVersionExecute(const ApiGetVersionRequest& r) const;
};

}  // namespace vantrel::openapi

// The identity of the caller as an edge.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/openapi/corvane/model_edge.h"
#include "pkg/openapi/corvane/response.h"
#include "pkg/openapi/corvane/service.h"
#include "platform/context.h"

namespace vantrel::openapi {

class AuthenticationServiceEdgesAPIService;

// GET /auth/edges/me
struct ApiGetMeAsEdgeRequest {
  Context ctx = Context::Background();
  AuthenticationServiceEdgesAPIService* ApiService = nullptr;

  ApiResult<Edge> Execute() const;
};

class AuthenticationServiceEdgesAPIService : public service {
 public:
  using service::service;

  // The request record of GetMeAsEdge, every optional part absent.
  ApiGetMeAsEdgeRequest GetMeAsEdge(const Context& ctx);
  ApiResult<Edge> GetMeAsEdgeExecute(const ApiGetMeAsEdgeRequest& r) const;
};

}  // namespace vantrel::openapi

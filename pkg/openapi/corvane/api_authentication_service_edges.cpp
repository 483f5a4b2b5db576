/*
 * Fetches the caller's identity as an edge: GetMeAsEdge binds the context and this service into a
 * request, and Execute hands that request back to GetMeAsEdgeExecute, which issues a GET with
 * neither parameters nor body.
 */
#include "pkg/openapi/corvane/api_authentication_service_edges.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::openapi {

ApiGetMeAsEdgeRequest AuthenticationServiceEdgesAPIService::GetMeAsEdge(const Context& ctx) {
  ApiGetMeAsEdgeRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  return r;
}

ApiResult<Edge> AuthenticationServiceEdgesAPIService::GetMeAsEdgeExecute(const ApiGetMeAsEdgeRequest& r) const {
  static constexpr Operation kOp{"AuthenticationServiceEdgesAPIService.GetMeAsEdge", "GET", "/auth/edges/me", "", true};
  OperationInput in;
  return client_->SendFor<Edge>(r.ctx, kOp, in);
}

ApiResult<Edge> ApiGetMeAsEdgeRequest::Execute() const { return ApiService->GetMeAsEdgeExecute(*this); }

}  // namespace vantrel::openapi

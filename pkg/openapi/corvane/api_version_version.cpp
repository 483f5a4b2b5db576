/*
 * Asks the server for its API version: GetVersion binds a record to the context and this service,
 * and Execute passes it back for sending and decoding.
 */
#include "pkg/openapi/corvane/api_version_version.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::openapi {

ApiGetVersionRequest VersionVersionAPIService::GetVersion(const Context& ctx) {
  ApiGetVersionRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  return r;
}

ApiResult<GetVersion200Response> VersionVersionAPIService::GetVersionExecute(const ApiGetVersionRequest& r) const {
  static constexpr Operation kOp{"VersionVersionAPIService.GetVersion", "GET", "/v1/version", "", true};
  // Left empty, as the operation has no placeholders, query or body.
  OperationInput in;
  return client_->SendFor<GetVersion200Response>(r.ctx, kOp, in);
}

ApiResult<GetVersion200Response> ApiGetVersionRequest::Execute() const { return ApiService->GetVersionExecute(*this); }

}  // namespace vantrel::openapi

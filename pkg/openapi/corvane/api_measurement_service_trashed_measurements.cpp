/*
 * Lists a project's trashed measurements in two steps: the service fills a request record with
 * context, project and a pointer back to itself, and Execute hands that record back to the
 * service. There it becomes path and query parameters, and the client sends them and decodes the
 * reply. An unset filter is left out of the query.
 */
#include "pkg/openapi/corvane/api_measurement_service_trashed_measurements.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::openapi {

ApiListProjectTrashedMeasurementsRequest
MeasurementServiceTrashedMeasurementsAPIService::ListProjectTrashedMeasurements(const Context& ctx,
                                                                                std::string projectUuid) {
  ApiListProjectTrashedMeasurementsRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  return r;
}

ApiResult<TrashedMeasurements> MeasurementServiceTrashedMeasurementsAPIService::ListProjectTrashedMeasurementsExecute(
    const ApiListProjectTrashedMeasurementsRequest& r) const {
  static constexpr Operation kOp{"MeasurementServiceTrashedMeasurementsAPIService.ListProjectTrashedMeasurements",
                                 "GET", "/v1/projects/{project_uuid}/trashed_measurements", "", true};
  OperationInput in;
  in.path_params = {{"{project_uuid}", r.projectUuid}};
  if (r.uuid) {
    // With multi every id becomes a uuid pair of its own, in the order given; an empty list adds
    // none.
    List uuids(r.uuid->begin(), r.uuid->end());
    parameterAddToHeaderOrQuery(in.query, "uuid", Value(std::move(uuids)), "form", "multi");
  }
  // Tests for presence, not value, so a limit of 0 is sent as limit=0.
  if (r.limit) parameterAddToHeaderOrQuery(in.query, "limit", Value(*r.limit), "form", "");
  if (r.page) parameterAddToHeaderOrQuery(in.query, "page", Value(*r.page), "form", "");
  return client_->SendFor<TrashedMeasurements>(r.ctx, kOp, in);
}

ApiResult<TrashedMeasurements> ApiListProjectTrashedMeasurementsRequest::Execute() const {
  return ApiService->ListProjectTrashedMeasurementsExecute(*this);
}

}  // namespace vantrel::openapi

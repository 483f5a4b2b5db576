/*
 * Creates a base time for a measurement. The project and measurement are fixed when the request is
 * made, the base time itself is added with a setter, and Execute sends both as a POST with a JSON
 * body. The result is a MeasBaseTime.
 */
#include "pkg/openapi/corvane/api_measurement_service_measurement_base_times.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::openapi {

ApiCreateProjectMeasurementBaseTimeRequest
MeasurementServiceMeasurementBaseTimesAPIService::CreateProjectMeasurementBaseTime(const Context& ctx,
                                                                                   std::string projectUuid,
                                                                                   std::string measurementUuid) {
  ApiCreateProjectMeasurementBaseTimeRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  r.measurementUuid = std::move(measurementUuid);
  return r;
}

ApiResult<MeasBaseTime> MeasurementServiceMeasurementBaseTimesAPIService::CreateProjectMeasurementBaseTimeExecute(
    const ApiCreateProjectMeasurementBaseTimeRequest& r) const {
  // No type in the path, unlike the deprecated PUT, which names the base time by its type.
  static constexpr Operation kOp{"MeasurementServiceMeasurementBaseTimesAPIService.CreateProjectMeasurementBaseTime",
                                 "POST", "/v1/projects/{project_uuid}/measurements/{measurement_uuid}/basetimes",
                                 "application/json", true};
  OperationInput in;
  in.path_params = {{"{project_uuid}", r.projectUuid}, {"{measurement_uuid}", r.measurementUuid}};
  // The address points into r, which the caller keeps alive for the whole call; it is null when
  // CreateMeasBaseTime was never called on the request.
  in.body = RequestBody::Model(r.createMeasBaseTime ? &*r.createMeasBaseTime : nullptr);
  return client_->SendFor<MeasBaseTime>(r.ctx, kOp, in);
}

ApiResult<MeasBaseTime> ApiCreateProjectMeasurementBaseTimeRequest::Execute() const {
  return ApiService->CreateProjectMeasurementBaseTimeExecute(*this);
}

}  // namespace vantrel::openapi

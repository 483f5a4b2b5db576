/*
 * Writes one base time of a measurement, picked by its type, through the older PUT operation. The
 * factory fixes the three path values, the body is set on the request afterwards, and Execute
 * leads back to the Execute method of the service.
 */
#include "pkg/openapi/corvane/api_deprecated_apis.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::openapi {

ApiUpdateProjectMeasurementBaseTimeRequest DeprecatedAPIsAPIService::UpdateProjectMeasurementBaseTime(
    const Context& ctx, std::string projectUuid, std::string measurementUuid, std::string type_) {
  ApiUpdateProjectMeasurementBaseTimeRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  r.measurementUuid = std::move(measurementUuid);
  r.type_ = std::move(type_);
  return r;
}

ApiResult<MeasBaseTime> DeprecatedAPIsAPIService::UpdateProjectMeasurementBaseTimeExecute(
    const ApiUpdateProjectMeasurementBaseTimeRequest& r) const {
  static constexpr Operation kOp{"DeprecatedAPIsAPIService.UpdateProjectMeasurementBaseTime", "PUT",
                                 "/v1/projects/{project_uuid}/measurements/{measurement_uuid}/basetimes/{type}",
                                 "application/json", true};
  OperationInput in;
  // Each key is spelled as in the path template, braces included; rename a placeholder in both
  // places.
  in.path_params = {{"{project_uuid}", r.projectUuid}, {"{measurement_uuid}", r.measurementUuid}, {"{type}", r.type_}};
  // Without the test, an unset body would mean dereferencing an empty optional; null is passed
  // instead.
  in.body = RequestBody::Model(r.updateMeasBaseTime ? &*r.updateMeasBaseTime : nullptr);
  return client_->SendFor<MeasBaseTime>(r.ctx, kOp, in);
}

ApiResult<MeasBaseTime> ApiUpdateProjectMeasurementBaseTimeRequest::Execute() const {
  return ApiService->UpdateProjectMeasurementBaseTimeExecute(*this);
}

}  // namespace vantrel::openapi

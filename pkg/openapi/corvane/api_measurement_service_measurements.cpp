/*
 * Drives the life of a measurement on the server: create it under an id the caller supplies, read
 * it, update it, end it and mark it complete. Each factory records the context, service and the
 * two path ids, and Execute turns the request into one HTTP call. Create and update carry a JSON
 * model, the rest send no body. The order of these calls is not enforced here; a caller has to
 * keep it.
 */
#include "pkg/openapi/corvane/api_measurement_service_measurements.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::openapi {

ApiCompleteProjectMeasurementRequest MeasurementServiceMeasurementsAPIService::CompleteProjectMeasurement(
    const Context& ctx, std::string projectUuid, std::string measurementUuid) {
  // The ids are taken by value and moved in, so a caller passing temporaries pays for no copy.
  // Their form is not checked.
  ApiCompleteProjectMeasurementRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  r.measurementUuid = std::move(measurementUuid);
  return r;
}

ApiResult<Measurement> MeasurementServiceMeasurementsAPIService::CompleteProjectMeasurementExecute(
    const ApiCompleteProjectMeasurementRequest& r) const {
  // A PUT with an empty content type: the path alone says what to do, so no body is set below.
  static constexpr Operation kOp{"MeasurementServiceMeasurementsAPIService.CompleteProjectMeasurement", "PUT",
                                 "/v1/projects/{project_uuid}/measurements/{measurement_uuid}/complete", "", true};
  OperationInput in;
  in.path_params = {{"{project_uuid}", r.projectUuid}, {"{measurement_uuid}", r.measurementUuid}};
  return client_->SendFor<Measurement>(r.ctx, kOp, in);
}

ApiResult<Measurement> ApiCompleteProjectMeasurementRequest::Execute() const {
  return ApiService->CompleteProjectMeasurementExecute(*this);
}

ApiCreateProjectMeasurementWithUUIDRequest MeasurementServiceMeasurementsAPIService::CreateProjectMeasurementWithUUID(
    const Context& ctx, std::string projectUuid, std::string measurementUuid) {
  // The measurement id comes from the caller, who therefore knows it before the server has
  // answered.
  ApiCreateProjectMeasurementWithUUIDRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  r.measurementUuid = std::move(measurementUuid);
  return r;
}

ApiResult<Measurement> MeasurementServiceMeasurementsAPIService::CreateProjectMeasurementWithUUIDExecute(
    const ApiCreateProjectMeasurementWithUUIDRequest& r) const {
  // Create, get and update share this path and differ in the HTTP method: POST creates, GET reads,
  // PUT updates. A wrong method here would thus reach another operation, not an unknown path.
  static constexpr Operation kOp{"MeasurementServiceMeasurementsAPIService.CreateProjectMeasurementWithUUID", "POST",
                                 "/v1/projects/{project_uuid}/measurements/{measurement_uuid}", "application/json",
                                 true};
  OperationInput in;
  in.path_params = {{"{project_uuid}", r.projectUuid}, {"{measurement_uuid}", r.measurementUuid}};
  // The test keeps an unset model from being dereferenced; the call still goes ahead with a null
  // model.
  in.body = RequestBody::Model(r.measCreate ? &*r.measCreate : nullptr);
  return client_->SendFor<Measurement>(r.ctx, kOp, in);
}

ApiResult<Measurement> ApiCreateProjectMeasurementWithUUIDRequest::Execute() const {
  return ApiService->CreateProjectMeasurementWithUUIDExecute(*this);
}

ApiEndProjectMeasurementRequest MeasurementServiceMeasurementsAPIService::EndProjectMeasurement(
    const Context& ctx, std::string projectUuid, std::string measurementUuid) {
  ApiEndProjectMeasurementRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  r.measurementUuid = std::move(measurementUuid);
  return r;
}

// Answers with a SequenceSummary, not with the Measurement that create, get and complete return,
// so the caller needs a separate get to see the measurement itself.
ApiResult<SequenceSummary> MeasurementServiceMeasurementsAPIService::EndProjectMeasurementExecute(
    const ApiEndProjectMeasurementRequest& r) const {
  // Differs from complete in the last path segment, end against complete; they are separate
  // operations, and neither calls the other.
  static constexpr Operation kOp{"MeasurementServiceMeasurementsAPIService.EndProjectMeasurement", "PUT",
                                 "/v1/projects/{project_uuid}/measurements/{measurement_uuid}/end", "", true};
  OperationInput in;
  in.path_params = {{"{project_uuid}", r.projectUuid}, {"{measurement_uuid}", r.measurementUuid}};
  return client_->SendFor<SequenceSummary>(r.ctx, kOp, in);
}

// Passes itself by const reference, so the ids are read in place and the request stays usable
// afterwards.
ApiResult<SequenceSummary> ApiEndProjectMeasurementRequest::Execute() const {
  return ApiService->EndProjectMeasurementExecute(*this);
}

ApiGetProjectMeasurementRequest MeasurementServiceMeasurementsAPIService::GetProjectMeasurement(
    const Context& ctx, std::string projectUuid, std::string measurementUuid) {
  ApiGetProjectMeasurementRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  r.measurementUuid = std::move(measurementUuid);
  return r;
}

ApiResult<Measurement> MeasurementServiceMeasurementsAPIService::GetProjectMeasurementExecute(
    const ApiGetProjectMeasurementRequest& r) const {
  // The only one of the five that uses GET.
  static constexpr Operation kOp{"MeasurementServiceMeasurementsAPIService.GetProjectMeasurement", "GET",
                                 "/v1/projects/{project_uuid}/measurements/{measurement_uuid}", "", true};
  OperationInput in;
  in.path_params = {{"{project_uuid}", r.projectUuid}, {"{measurement_uuid}", r.measurementUuid}};
  return client_->SendFor<Measurement>(r.ctx, kOp, in);
}

ApiResult<Measurement> ApiGetProjectMeasurementRequest::Execute() const {
  return ApiService->GetProjectMeasurementExecute(*this);
}

ApiUpdateProjectMeasurementRequest MeasurementServiceMeasurementsAPIService::UpdateProjectMeasurement(
    const Context& ctx, std::string projectUuid, std::string measurementUuid) {
  // The new content is not an argument of the factory; it is put on the request afterwards, before
  // Execute.
  ApiUpdateProjectMeasurementRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  r.measurementUuid = std::move(measurementUuid);
  return r;
}

ApiResponseResult MeasurementServiceMeasurementsAPIService::UpdateProjectMeasurementExecute(
    const ApiUpdateProjectMeasurementRequest& r) const {
  // The last field is false, in step with the use of Send below; the four other operations have
  // true and use SendFor. Change the two together.
  static constexpr Operation kOp{"MeasurementServiceMeasurementsAPIService.UpdateProjectMeasurement", "PUT",
                                 "/v1/projects/{project_uuid}/measurements/{measurement_uuid}", "application/json",
                                 false};
  OperationInput in;
  in.path_params = {{"{project_uuid}", r.projectUuid}, {"{measurement_uuid}", r.measurementUuid}};
  // Points at the model held by r, or is null if none was set. As r is the caller's request, the
  // pointer stays valid until this method returns.
  in.body = RequestBody::Model(r.replaceMeas ? &*r.replaceMeas : nullptr);
  // No Measurement comes back from an update; use GetProjectMeasurement to read the stored state.
  return client_->Send(r.ctx, kOp, in);
}

ApiResponseResult ApiUpdateProjectMeasurementRequest::Execute() const {
  return ApiService->UpdateProjectMeasurementExecute(*this);
}

}  // namespace vantrel::openapi

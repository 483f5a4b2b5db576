/*
 * Uploads chunk data, lists the sequences of a measurement and replaces one sequence entry. Each
 * operation has a factory that binds the context, service and path values, and an Execute method
 * that builds the input from the finished request and sends it. Uploads carry raw bytes and return
 * a plain response result, while list and replace return a decoded model type. No state passes
 * between the operations except through the shared client.
 */
#include "pkg/openapi/corvane/api_measurement_service_measurement_sequences.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::openapi {

ApiCreateProjectMeasurementSequenceChunksRequest
MeasurementServiceMeasurementSequencesAPIService::CreateProjectMeasurementSequenceChunks(const Context& ctx,
                                                                                         std::string projectUuid) {
  // The body is left null here; the caller has to add it with Body before Execute for any bytes to
  // go out.
  ApiCreateProjectMeasurementSequenceChunksRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  return r;
}

ApiResponseResult MeasurementServiceMeasurementSequencesAPIService::CreateProjectMeasurementSequenceChunksExecute(
    const ApiCreateProjectMeasurementSequenceChunksRequest& r) const {
  // The path names the project but no measurement, and the request has no field for one. The last
  // field is false here and true for the operations that go through SendFor.
  static constexpr Operation kOp{
      "MeasurementServiceMeasurementSequencesAPIService.CreateProjectMeasurementSequenceChunks", "POST",
      "/v1/projects/{project_uuid}/measurements/sequences/chunks", "application/vnd.zemt.v2.protobuf", false};
  OperationInput in;
  in.path_params = {{"{project_uuid}", r.projectUuid}};
  // Passes on the shared pointer, not a model, so nothing is encoded to JSON on the way; the bytes
  // must already be in the format named by the content type.
  in.body = RequestBody::Bytes(r.body);
  // Send, not SendFor: the caller gets no model back from an upload.
  return client_->Send(r.ctx, kOp, in);
}

ApiResponseResult ApiCreateProjectMeasurementSequenceChunksRequest::Execute() const {
  return ApiService->CreateProjectMeasurementSequenceChunksExecute(*this);
}

ApiListProjectMeasurementSequencesRequest
MeasurementServiceMeasurementSequencesAPIService::ListProjectMeasurementSequences(const Context& ctx,
                                                                                  std::string projectUuid,
                                                                                  std::string measurementUuid) {
  ApiListProjectMeasurementSequencesRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  r.measurementUuid = std::move(measurementUuid);
  return r;
}

ApiResult<MeasurementSequenceGroups>
MeasurementServiceMeasurementSequencesAPIService::ListProjectMeasurementSequencesExecute(
    const ApiListProjectMeasurementSequencesRequest& r) const {
  // The content type is empty because a list request sets no body.
  static constexpr Operation kOp{"MeasurementServiceMeasurementSequencesAPIService.ListProjectMeasurementSequences",
                                 "GET", "/v1/projects/{project_uuid}/measurements/{measurement_uuid}/sequences", "",
                                 true};
  OperationInput in;
  in.path_params = {{"{project_uuid}", r.projectUuid}, {"{measurement_uuid}", r.measurementUuid}};
  return client_->SendFor<MeasurementSequenceGroups>(r.ctx, kOp, in);
}

ApiResult<MeasurementSequenceGroups> ApiListProjectMeasurementSequencesRequest::Execute() const {
  return ApiService->ListProjectMeasurementSequencesExecute(*this);
}

ApiReplaceProjectMeasurementSequenceRequest
MeasurementServiceMeasurementSequencesAPIService::ReplaceProjectMeasurementSequence(const Context& ctx,
                                                                                    std::string projectUuid,
                                                                                    std::string measurementUuid,
                                                                                    std::string sequencesUuid) {
  // The three ids are plain strings of one type, so the compiler can't catch a swap; keep the
  // order project, measurement, sequences.
  ApiReplaceProjectMeasurementSequenceRequest r;
  r.ctx = ctx;
  r.ApiService = this;
  r.projectUuid = std::move(projectUuid);
  r.measurementUuid = std::move(measurementUuid);
  r.sequencesUuid = std::move(sequencesUuid);
  return r;
}

ApiResult<MeasurementSequenceGroup>
MeasurementServiceMeasurementSequencesAPIService::ReplaceProjectMeasurementSequenceExecute(
    const ApiReplaceProjectMeasurementSequenceRequest& r) const {
  static constexpr Operation kOp{
      "MeasurementServiceMeasurementSequencesAPIService.ReplaceProjectMeasurementSequence", "PUT",
      "/v1/projects/{project_uuid}/measurements/{measurement_uuid}/sequences/{sequences_uuid}", "application/json",
      true};
  OperationInput in;
  // Three placeholders, three entries: for the ids p, m and s the path becomes
  // /v1/projects/p/measurements/m/sequences/s.
  in.path_params = {{"{project_uuid}", r.projectUuid},
                    {"{measurement_uuid}", r.measurementUuid},
                    {"{sequences_uuid}", r.sequencesUuid}};
  // Null when no replacement was set. Otherwise the model is read in place from r, which outlives
  // this call.
  in.body = RequestBody::Model(r.measurementSequenceGroupReplace ? &*r.measurementSequenceGroupReplace : nullptr);
  return client_->SendFor<MeasurementSequenceGroup>(r.ctx, kOp, in);
}

ApiResult<MeasurementSequenceGroup> ApiReplaceProjectMeasurementSequenceRequest::Execute() const {
  return ApiService->ReplaceProjectMeasurementSequenceExecute(*this);
}

}  // namespace vantrel::openapi

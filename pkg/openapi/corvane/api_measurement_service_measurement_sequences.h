// The sequences of a measurement and their chunk data.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/openapi/corvane/model_measurement_sequence_group.h"
#include "pkg/openapi/corvane/model_measurement_sequence_group_replace.h"
#include "pkg/openapi/corvane/model_measurement_sequence_groups.h"
#include "pkg/openapi/corvane/response.h"
#include "pkg/openapi/corvane/service.h"
#include "platform/context.h"

namespace vantrel::openapi {

// Named early for the pointers in the three request records below.
class MeasurementServiceMeasurementSequencesAPIService;

// POST /v1/projects/{project_uuid}/measurements/sequences/chunks
struct ApiCreateProjectMeasurementSequenceChunksRequest {
  Context ctx = Context::Background();
  MeasurementServiceMeasurementSequencesAPIService* ApiService = nullptr;
  std::string projectUuid;
  // Shared and const, so that copying the request, as Body does, copies a pointer and not the
  // chunk data, and no holder can change the bytes through it. Null until Body is called.
  std::shared_ptr<const std::string> body;

  // Keeps a reference to the bytes; they are sent unchanged.
  ApiCreateProjectMeasurementSequenceChunksRequest Body(std::shared_ptr<const std::string> v) const {
    // The copy still holds the old body for a moment; the assignment below releases that
    // reference, and the receiver keeps its own.
    ApiCreateProjectMeasurementSequenceChunksRequest r = *this;
    r.body = std::move(v);
    return r;
  }

  // Takes no part of the body away: the request keeps its reference, so the same bytes can be sent
  // again by a second call.
  ApiResponseResult Execute() const;
};

// GET /v1/projects/{project_uuid}/measurements/{measurement_uuid}/sequences
struct ApiListProjectMeasurementSequencesRequest {
  // A request built without the factory falls back to the background context, but it still lacks a
  // service to run on.
  Context ctx = Context::Background();
  MeasurementServiceMeasurementSequencesAPIService* ApiService = nullptr;
  std::string projectUuid;
  std::string measurementUuid;

  // This request has no setters; the factory's arguments are all that it sends.
  ApiResult<MeasurementSequenceGroups> Execute() const;
};

// PUT /v1/projects/{project_uuid}/measurements/{measurement_uuid}/sequences/{sequences_uuid}
struct ApiReplaceProjectMeasurementSequenceRequest {
  Context ctx = Context::Background();
  MeasurementServiceMeasurementSequencesAPIService* ApiService = nullptr;
  std::string projectUuid;
  std::string measurementUuid;
  std::string sequencesUuid;
  // Qualified, as the setter of the same name hides the type within the struct.
  std::optional<openapi::MeasurementSequenceGroupReplace> measurementSequenceGroupReplace;

  // Hands back a changed copy; calling it without using the result leaves the body unset.
  ApiReplaceProjectMeasurementSequenceRequest MeasurementSequenceGroupReplace(
      openapi::MeasurementSequenceGroupReplace v) const {
    ApiReplaceProjectMeasurementSequenceRequest r = *this;
    r.measurementSequenceGroupReplace = std::move(v);
    return r;
  }

  // The request must come from ReplaceProjectMeasurementSequence, which sets the service pointer
  // and the three path ids.
  ApiResult<MeasurementSequenceGroup> Execute() const;
};

// Factories are not const because they store this as a non-const pointer in the request; the
// Execute methods only read the request and are const.
class MeasurementServiceMeasurementSequencesAPIService : public service {
 public:
  using service::service;

  // The request record of CreateProjectMeasurementSequenceChunks, every optional part absent.
  ApiCreateProjectMeasurementSequenceChunksRequest CreateProjectMeasurementSequenceChunks(const Context& ctx,
                                                                                          std::string projectUuid);
  // Returns no model type, unlike the two Execute methods below; the caller has only the response
  // result to judge the upload by.
  ApiResponseResult CreateProjectMeasurementSequenceChunksExecute(
      const ApiCreateProjectMeasurementSequenceChunksRequest& r) const;
  // The request record of ListProjectMeasurementSequences, every optional part absent.
  ApiListProjectMeasurementSequencesRequest ListProjectMeasurementSequences(const Context& ctx, std::string projectUuid,
                                                                            std::string measurementUuid);
  ApiResult<MeasurementSequenceGroups> ListProjectMeasurementSequencesExecute(
      const ApiListProjectMeasurementSequencesRequest& r) const;
  // The request record of ReplaceProjectMeasurementSequence, every optional part absent.
  ApiReplaceProjectMeasurementSequenceRequest ReplaceProjectMeasurementSequence(const Context& ctx,
                                                                                std::string projectUuid,
                                                                                std::string measurementUuid,
                                                                                std::string sequencesUuid);
  ApiResult<MeasurementSequenceGroup> ReplaceProjectMeasurementSequenceExecute(
      const ApiReplaceProjectMeasurementSequenceRequest& r) const;
};

}  // namespace vantrel::openapi

// The measurements of a project.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/openapi/corvane/model_meas_create.h"
#include "pkg/openapi/corvane/model_measurement.h"
#include "pkg/openapi/corvane/model_replace_meas.h"
#include "pkg/openapi/corvane/model_sequence_summary.h"
#include "pkg/openapi/corvane/response.h"
#include "pkg/openapi/corvane/service.h"
#include "platform/context.h"

namespace vantrel::openapi {

// The request records below point at the service, and the service returns those records by value,
// so the name has to be known before either is defined.
class MeasurementServiceMeasurementsAPIService;

// PUT /v1/projects/{project_uuid}/measurements/{measurement_uuid}/complete
struct ApiCompleteProjectMeasurementRequest {
  Context ctx = Context::Background();
  // Borrowed, not owned. The service is a member of its APIClient, so a record kept after the
  // client is gone holds a dangling pointer.
  MeasurementServiceMeasurementsAPIService* ApiService = nullptr;
  std::string projectUuid;
  std::string measurementUuid;

  ApiResult<Measurement> Execute() const;
};

// POST /v1/projects/{project_uuid}/measurements/{measurement_uuid}
struct ApiCreateProjectMeasurementWithUUIDRequest {
  Context ctx = Context::Background();
  MeasurementServiceMeasurementsAPIService* ApiService = nullptr;
  std::string projectUuid;
  std::string measurementUuid;
  std::optional<openapi::MeasCreate> measCreate;

  // Works on a copy, so the record it is called on stays as it was and the returned one has to be
  // used. The parameter type needs its openapi:: because inside this struct the plain name
  // MeasCreate means this method.
  ApiCreateProjectMeasurementWithUUIDRequest MeasCreate(openapi::MeasCreate v) const {
    ApiCreateProjectMeasurementWithUUIDRequest r = *this;
    r.measCreate = std::move(v);
    return r;
  }

  ApiResult<Measurement> Execute() const;
};

// PUT /v1/projects/{project_uuid}/measurements/{measurement_uuid}/end
struct ApiEndProjectMeasurementRequest {
  Context ctx = Context::Background();
  MeasurementServiceMeasurementsAPIService* ApiService = nullptr;
  std::string projectUuid;
  std::string measurementUuid;

  ApiResult<SequenceSummary> Execute() const;
};

// GET /v1/projects/{project_uuid}/measurements/{measurement_uuid}
struct ApiGetProjectMeasurementRequest {
  Context ctx = Context::Background();
  MeasurementServiceMeasurementsAPIService* ApiService = nullptr;
  std::string projectUuid;
  std::string measurementUuid;

  // Success does not promise a model: a reply with no bytes or a JSON null gives neither an error
  // nor a model. Test err first, then model.
  ApiResult<Measurement> Execute() const;
};

// PUT /v1/projects/{project_uuid}/measurements/{measurement_uuid}
struct ApiUpdateProjectMeasurementRequest {
  Context ctx = Context::Background();
  MeasurementServiceMeasurementsAPIService* ApiService = nullptr;
  std::string projectUuid;
  std::string measurementUuid;
  // An update executed without it still has a body, the JSON text null, where a record whose model
  // has just a name sends an object with that one field.
  std::optional<openapi::ReplaceMeas> replaceMeas;

  // A second call replaces the whole model of the first; the two are not merged. As with
  // MeasCreate, the result is a changed copy.
  ApiUpdateProjectMeasurementRequest ReplaceMeas(openapi::ReplaceMeas v) const {
    ApiUpdateProjectMeasurementRequest r = *this;
    r.replaceMeas = std::move(v);
    return r;
  }

  // The result has the reply and the error but no model, so a caller who needs the content reads
  // it from the response body.
  ApiResponseResult Execute() const;
};

// Each operation takes two steps: a method that gives a record bound to this service, and an
// Execute method that takes the finished record. The inherited constructor receives the APIClient
// that does the sending, which holds this object as a member.
class MeasurementServiceMeasurementsAPIService : public service {
 public:
  using service::service;

  // The request record of CompleteProjectMeasurement, every optional part absent.
  ApiCompleteProjectMeasurementRequest CompleteProjectMeasurement(const Context& ctx, std::string projectUuid,
                                                                  std::string measurementUuid);
  ApiResult<Measurement> CompleteProjectMeasurementExecute(const ApiCompleteProjectMeasurementRequest& r) const;
  // The request record of CreateProjectMeasurementWithUUID, every optional part absent.
  ApiCreateProjectMeasurementWithUUIDRequest CreateProjectMeasurementWithUUID(const Context& ctx,
                                                                              std::string projectUuid,
                                                                              std::string measurementUuid);
  ApiResult<Measurement> CreateProjectMeasurementWithUUIDExecute(
      const ApiCreateProjectMeasurementWithUUIDRequest& r) const;
  // The request record of EndProjectMeasurement, every optional part absent.
  ApiEndProjectMeasurementRequest EndProjectMeasurement(const Context& ctx, std::string projectUuid,
                                                        std::string measurementUuid);
  ApiResult<SequenceSummary> EndProjectMeasurementExecute(const ApiEndProjectMeasurementRequest& r) const;
  // The request record of GetProjectMeasurement, every optional part absent.
  ApiGetProjectMeasurementRequest GetProjectMeasurement(const Context& ctx, std::string projectUuid,
                                                        std::string measurementUuid);
  ApiResult<Measurement> GetProjectMeasurementExecute(const ApiGetProjectMeasurementRequest& r) const;
  // The request record of UpdateProjectMeasurement, every optional part absent.
  ApiUpdateProjectMeasurementRequest UpdateProjectMeasurement(const Context& ctx, std::string projectUuid,
                                                              std::string measurementUuid);
  ApiResponseResult UpdateProjectMeasurementExecute(const ApiUpdateProjectMeasurementRequest& r) const;
};

}  // namespace vantrel::openapi

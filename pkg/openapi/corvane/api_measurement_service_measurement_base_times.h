// The base times of a measurement.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/openapi/corvane/model_create_meas_base_time.h"
#include "pkg/openapi/corvane/model_meas_base_time.h"
#include "pkg/openapi/corvane/response.h"
#include "pkg/openapi/corvane/service.h"
#include "platform/context.h"

namespace vantrel::openapi {

// Breaks the cycle between the request, which points to the service, and the service, which
// returns the request.
class MeasurementServiceMeasurementBaseTimesAPIService;

// POST /v1/projects/{project_uuid}/measurements/{measurement_uuid}/basetimes
struct ApiCreateProjectMeasurementBaseTimeRequest {
  Context ctx = Context::Background();
  // Borrowed from the factory call; copies made by the setter point to the same service.
  MeasurementServiceMeasurementBaseTimesAPIService* ApiService = nullptr;
  std::string projectUuid;
  std::string measurementUuid;
  // Absent until the setter is called. The type is qualified since the setter's name hides the
  // model's name in this scope.
  std::optional<openapi::CreateMeasBaseTime> createMeasBaseTime;

  // The receiver stays without the body, so one base request can serve for several creates, each
  // with its own model.
  ApiCreateProjectMeasurementBaseTimeRequest CreateMeasBaseTime(openapi::CreateMeasBaseTime v) const {
    ApiCreateProjectMeasurementBaseTimeRequest r = *this;
    r.createMeasBaseTime = std::move(v);
    return r;
  }

  // Dereferences ApiService, so the request must come from CreateProjectMeasurementBaseTime.
  ApiResult<MeasBaseTime> Execute() const;
};

class MeasurementServiceMeasurementBaseTimesAPIService : public service {
 public:
  using service::service;

  // The request record of CreateProjectMeasurementBaseTime, every optional part absent.
  ApiCreateProjectMeasurementBaseTimeRequest CreateProjectMeasurementBaseTime(const Context& ctx,
                                                                              std::string projectUuid,
                                                                              std::string measurementUuid);
  ApiResult<MeasBaseTime> CreateProjectMeasurementBaseTimeExecute(
      const ApiCreateProjectMeasurementBaseTimeRequest& r) const;
};

}  // namespace vantrel::openapi

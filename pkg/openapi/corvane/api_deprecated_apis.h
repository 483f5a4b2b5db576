// The older base-time update.
// Kept for completeness; unused by the command.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/openapi/corvane/model_meas_base_time.h"
#include "pkg/openapi/corvane/model_update_meas_base_time.h"
#include "pkg/openapi/corvane/response.h"
#include "pkg/openapi/corvane/service.h"
#include "platform/context.h"

namespace vantrel::openapi {

// The request needs this name for its pointer before the class itself can be defined.
class DeprecatedAPIsAPIService;

// PUT /v1/projects/{project_uuid}/measurements/{measurement_uuid}/basetimes/{type}
struct ApiUpdateProjectMeasurementBaseTimeRequest {
  Context ctx = Context::Background();
  // Set by the factory and not owned; it must point to a live service by the time Execute runs.
  DeprecatedAPIsAPIService* ApiService = nullptr;
  std::string projectUuid;
  std::string measurementUuid;
  std::string type_;
  // The openapi:: prefix is needed because the setter below has the same name as the model type
  // and would hide it inside this struct.
  std::optional<openapi::UpdateMeasBaseTime> updateMeasBaseTime;

  // Returns a copy with the body set. A second call on the result replaces the whole model and
  // merges nothing.
  ApiUpdateProjectMeasurementBaseTimeRequest UpdateMeasBaseTime(openapi::UpdateMeasBaseTime v) const {
    ApiUpdateProjectMeasurementBaseTimeRequest r = *this;
    r.updateMeasBaseTime = std::move(v);
    return r;
  }

  // Can run without a body set; the service then passes a null model on.
  ApiResult<MeasBaseTime> Execute() const;
};

class DeprecatedAPIsAPIService : public service {
 public:
  using service::service;

  // The request record of UpdateProjectMeasurementBaseTime, every optional part absent.
  ApiUpdateProjectMeasurementBaseTimeRequest UpdateProjectMeasurementBaseTime(const Context& ctx,
                                                                              std::string projectUuid,
                                                                              std::string measurementUuid,
                                                                              std::string type_);
  ApiResult<MeasBaseTime> UpdateProjectMeasurementBaseTimeExecute(
      const ApiUpdateProjectMeasurementBaseTimeRequest& r) const;
};

}  // namespace vantrel::openapi

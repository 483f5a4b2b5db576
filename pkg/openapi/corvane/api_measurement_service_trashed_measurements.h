// The measurements of a project that lie in the trash.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/openapi/corvane/model_trashed_measurements.h"
#include "pkg/openapi/corvane/response.h"
#include "pkg/openapi/corvane/service.h"
#include "platform/context.h"

namespace vantrel::openapi {

// Named early for the pointer in the request record, which the class in turn returns by value.
class MeasurementServiceTrashedMeasurementsAPIService;

// GET /v1/projects/{project_uuid}/trashed_measurements
struct ApiListProjectTrashedMeasurementsRequest {
  Context ctx = Context::Background();
  MeasurementServiceTrashedMeasurementsAPIService* ApiService = nullptr;
  std::string projectUuid;
  // An unset filter and an empty list send the same query, with no uuid in it.
  std::optional<std::vector<std::string>> uuid;
  std::optional<int32_t> limit;
  std::optional<int32_t> page;

  // Returns a changed copy and leaves this record alone; a second call replaces the earlier ids
  // instead of adding to them.
  ApiListProjectTrashedMeasurementsRequest Uuid(std::vector<std::string> v) const {
    ApiListProjectTrashedMeasurementsRequest r = *this;
    r.uuid = std::move(v);
    return r;
  }
  ApiListProjectTrashedMeasurementsRequest Limit(int32_t v) const {
    ApiListProjectTrashedMeasurementsRequest r = *this;
    r.limit = std::move(v);
    return r;
  }
  // Takes any int32_t, zero and negatives included, and does no range check.
  ApiListProjectTrashedMeasurementsRequest Page(int32_t v) const {
    ApiListProjectTrashedMeasurementsRequest r = *this;
    r.page = std::move(v);
    return r;
  }

  // Dereferences ApiService, so it needs a record made by the service; a default one has a null
  // pointer there.
  ApiResult<TrashedMeasurements> Execute() const;
};

class MeasurementServiceTrashedMeasurementsAPIService : public service {
 public:
  using service::service;

  // The request record of ListProjectTrashedMeasurements, every optional part absent.
  ApiListProjectTrashedMeasurementsRequest ListProjectTrashedMeasurements(const Context& ctx, std::string projectUuid);
  ApiResult<TrashedMeasurements> ListProjectTrashedMeasurementsExecute(
      const ApiListProjectTrashedMeasurementsRequest& r) const;
};

}  // namespace vantrel::openapi

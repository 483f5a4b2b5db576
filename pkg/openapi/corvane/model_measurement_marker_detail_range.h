// The detail of a marker over a stretch of a measurement.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class MeasurementMarkerDetailRange final : public MappedNullable {
 public:
  std::optional<int64_t> StartElapsedTime;
  std::optional<int64_t> EndElapsedTime;

  OPENAPI_OPTIONAL(MeasurementMarkerDetailRange, int64_t, StartElapsedTime)
  OPENAPI_OPTIONAL(MeasurementMarkerDetailRange, int64_t, EndElapsedTime)

  OPENAPI_MODEL(MeasurementMarkerDetailRange)
};

}  // namespace vantrel::openapi

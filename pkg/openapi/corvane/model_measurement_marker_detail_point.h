// The detail of a marker at one point of a measurement.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class MeasurementMarkerDetailPoint final : public MappedNullable {
 public:
  std::optional<int64_t> OccurredElapsedTime;

  OPENAPI_OPTIONAL(MeasurementMarkerDetailPoint, int64_t, OccurredElapsedTime)

  OPENAPI_MODEL(MeasurementMarkerDetailPoint)
};

}  // namespace vantrel::openapi

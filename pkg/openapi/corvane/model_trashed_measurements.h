// The measurements of a project that lie in the server's trash.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_measurement.h"

namespace vantrel::openapi {

class TrashedMeasurements final : public MappedNullable {
 public:
  std::optional<std::vector<Measurement>> Items;
  std::optional<int32_t> TotalCount;

  OPENAPI_OPTIONAL(TrashedMeasurements, std::vector<Measurement>, Items)
  OPENAPI_OPTIONAL(TrashedMeasurements, int32_t, TotalCount)

  OPENAPI_MODEL(TrashedMeasurements)
};

}  // namespace vantrel::openapi

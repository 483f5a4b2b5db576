// The body that changes a measurement's name, description or base-time type.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_measurement_base_time_type.h"

namespace vantrel::openapi {

class ReplaceMeas final : public MappedNullable {
 public:
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<MeasurementBaseTimeType> BasetimeType;

  OPENAPI_OPTIONAL(ReplaceMeas, std::string, Name)
  OPENAPI_OPTIONAL(ReplaceMeas, std::string, Description)
  OPENAPI_OPTIONAL(ReplaceMeas, MeasurementBaseTimeType, BasetimeType)

  OPENAPI_MODEL(ReplaceMeas)
};

}  // namespace vantrel::openapi

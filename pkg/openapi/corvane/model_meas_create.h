// The body that creates a measurement under a UUID of the caller's choice.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_measurement_base_time_type.h"

namespace vantrel::openapi {

class MeasCreate final : public MappedNullable {
 public:
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  Time Basetime;
  MeasurementBaseTimeType BasetimeType;
  std::optional<int32_t> BasetimePriority;
  std::optional<std::string> BasetimeName;
  std::optional<int64_t> BasetimeElapsedTime;
  std::string EdgeUuid;
  bool Protected = false;

  OPENAPI_OPTIONAL(MeasCreate, std::string, Name)
  OPENAPI_OPTIONAL(MeasCreate, std::string, Description)
  OPENAPI_REQUIRED(MeasCreate, Time, Basetime)
  OPENAPI_REQUIRED(MeasCreate, MeasurementBaseTimeType, BasetimeType)
  OPENAPI_OPTIONAL(MeasCreate, int32_t, BasetimePriority)
  OPENAPI_OPTIONAL(MeasCreate, std::string, BasetimeName)
  OPENAPI_OPTIONAL(MeasCreate, int64_t, BasetimeElapsedTime)
  OPENAPI_REQUIRED(MeasCreate, std::string, EdgeUuid)
  OPENAPI_REQUIRED(MeasCreate, bool, Protected)

  OPENAPI_MODEL(MeasCreate)
};

// A measurement body with the four required members set and every optional
// member absent.
MeasCreate NewMeasCreate(Time basetime, MeasurementBaseTimeType basetime_type, std::string edge_uuid,
                         bool protected_);

}  // namespace vantrel::openapi

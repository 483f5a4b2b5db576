// A base time of a measurement as the server reports it.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_measurement_base_time_type.h"

namespace vantrel::openapi {

class MeasBaseTime final : public MappedNullable {
 public:
  int64_t Id = 0;
  // Default-built, this holds empty text, which is not an allowed value, so IsValid is false until
  // a kind is read or assigned.
  MeasurementBaseTimeType Type;
  Time Basetime;
  int32_t Priority = 0;
  std::string Name;
  int64_t ElapsedTime = 0;
  // Both stamps stay plain text, unlike Basetime, so they need parsing before any time arithmetic.
  std::string CreatedAt;
  std::string UpdatedAt;

  OPENAPI_REQUIRED(MeasBaseTime, int64_t, Id)
  OPENAPI_REQUIRED(MeasBaseTime, MeasurementBaseTimeType, Type)
  OPENAPI_REQUIRED(MeasBaseTime, Time, Basetime)
  OPENAPI_REQUIRED(MeasBaseTime, int32_t, Priority)
  OPENAPI_REQUIRED(MeasBaseTime, std::string, Name)
  OPENAPI_REQUIRED(MeasBaseTime, int64_t, ElapsedTime)
  OPENAPI_REQUIRED(MeasBaseTime, std::string, CreatedAt)
  OPENAPI_REQUIRED(MeasBaseTime, std::string, UpdatedAt)

  OPENAPI_MODEL(MeasBaseTime)
};

}  // namespace vantrel::openapi

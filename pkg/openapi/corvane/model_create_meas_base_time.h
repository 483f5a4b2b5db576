// The body that adds one base time to a measurement.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class CreateMeasBaseTime final : public MappedNullable {
 public:
  Time Basetime;
  int32_t Priority = 0;
  std::string Name;
  int64_t ElapsedTime = 0;

  OPENAPI_REQUIRED(CreateMeasBaseTime, Time, Basetime)
  OPENAPI_REQUIRED(CreateMeasBaseTime, int32_t, Priority)
  OPENAPI_REQUIRED(CreateMeasBaseTime, std::string, Name)
  OPENAPI_REQUIRED(CreateMeasBaseTime, int64_t, ElapsedTime)

  OPENAPI_MODEL(CreateMeasBaseTime)
};

// A base-time body with all four members set.
CreateMeasBaseTime NewCreateMeasBaseTime(Time basetime, int32_t priority, std::string name, int64_t elapsed_time);

}  // namespace vantrel::openapi

// The body of the older base-time update.
// Kept for completeness; unused by the command.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class UpdateMeasBaseTime final : public MappedNullable {
 public:
  std::optional<Time> Basetime;
  std::optional<int32_t> Priority;
  std::optional<std::string> Name;
  std::optional<int64_t> ElapsedTime;

  OPENAPI_OPTIONAL(UpdateMeasBaseTime, Time, Basetime)
  OPENAPI_OPTIONAL(UpdateMeasBaseTime, int32_t, Priority)
  OPENAPI_OPTIONAL(UpdateMeasBaseTime, std::string, Name)
  OPENAPI_OPTIONAL(UpdateMeasBaseTime, int64_t, ElapsedTime)

  OPENAPI_MODEL(UpdateMeasBaseTime)
};

}  // namespace vantrel::openapi

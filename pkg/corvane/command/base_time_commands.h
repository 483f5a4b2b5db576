// The command that adds a base time to a measurement.
#pragma once

#include <cstdint>
#include <string>

#include "pkg/corvane/command/command.h"
#include "pkg/corvane/command/replies.h"
#include "platform/time.h"
#include "platform/uuid.h"

namespace vantrel::command {

// POST /v1/projects/{project}/measurements/{measurement}/basetimes; the time
// is sent in UTC, with elapsed_time 0.
class CreateBaseTime final : public ReplyCommand<openapi::MeasBaseTime> {
 public:
  Uuid MeasurementUUID;
  Time BaseTime;
  int32_t BaseTimePriority = 0;
  std::string BaseTimeName;

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

}  // namespace vantrel::command

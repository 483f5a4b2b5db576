// The commands on the sequences of a measurement: list them, and register
// (or finalise) one.
#pragma once

#include <cstdint>
#include <optional>

#include "pkg/corvane/command/command.h"
#include "pkg/corvane/command/replies.h"
#include "platform/uuid.h"

namespace vantrel::command {

// GET /v1/projects/{project}/measurements/{measurement}/sequences.
class ListMeasurementSequences final : public ReplyCommand<openapi::MeasurementSequenceGroups> {
 public:
  Uuid MeasurementUUID;

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

// PUT /v1/projects/{project}/measurements/{measurement}/sequences/{sequence};
// each count is sent only when present (an empty object when neither is).
class ReplaceMeasurementSequences final : public ReplyCommand<openapi::MeasurementSequenceGroup> {
 public:
  Uuid MeasurementUUID;
  Uuid SequenceUUID;
  std::optional<int64_t> ExpectedDataPoints;
  std::optional<int64_t> FinalSequenceNumber;

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

}  // namespace vantrel::command

// The command that asks which of some measurements are in the server's trash.
#pragma once

#include <cstdint>
#include <vector>

#include "pkg/corvane/command/command.h"
#include "pkg/corvane/command/replies.h"
#include "platform/uuid.h"

namespace vantrel::command {

// GET /v1/projects/{project}/trashed_measurements?limit=L&uuid=..&uuid=..;
// "limit" is always sent, also when 0.
class ListTrashedMeasurements final : public ReplyCommand<openapi::TrashedMeasurements> {
 public:
  std::vector<Uuid> MeasurementUUIDs;
  int32_t Limit = 0;

  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

}  // namespace vantrel::command

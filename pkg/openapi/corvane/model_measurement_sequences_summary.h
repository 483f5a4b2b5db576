// The totals of a measurement's sequences, inside a measurement reply.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class MeasurementSequencesSummary final : public MappedNullable {
 public:
  // Single precision: a ratio such as 0.1 is held only approximately, so don't compare it for
  // equality.
  std::optional<float> ReceivedChunksRatio;
  // Unset means that no count is held, while 0 is a real count; the same goes for the expected
  // points.
  std::optional<int64_t> ReceivedDataPoints;
  std::optional<int64_t> ExpectedDataPoints;
  std::optional<std::string> Status;

  OPENAPI_OPTIONAL(MeasurementSequencesSummary, float, ReceivedChunksRatio)
  OPENAPI_OPTIONAL(MeasurementSequencesSummary, int64_t, ReceivedDataPoints)
  OPENAPI_OPTIONAL(MeasurementSequencesSummary, int64_t, ExpectedDataPoints)
  OPENAPI_OPTIONAL(MeasurementSequencesSummary, std::string, Status)

  OPENAPI_MODEL(MeasurementSequencesSummary)
};

}  // namespace vantrel::openapi

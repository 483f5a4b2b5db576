// One sequence of a measurement as the server reports it; it is finalised once it carries a final sequence number.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class MeasurementSequenceGroup final : public MappedNullable {
 public:
  std::string Uuid;
  std::optional<int64_t> ExpectedDataPoints;
  std::optional<int64_t> ReceivedDataPoints;
  std::optional<int64_t> ReceivedChunksCount;
  std::optional<int64_t> FinalSequenceNumber;
  Time CreatedAt;
  Time UpdatedAt;

  OPENAPI_REQUIRED(MeasurementSequenceGroup, std::string, Uuid)
  OPENAPI_OPTIONAL(MeasurementSequenceGroup, int64_t, ExpectedDataPoints)
  OPENAPI_OPTIONAL(MeasurementSequenceGroup, int64_t, ReceivedDataPoints)
  OPENAPI_OPTIONAL(MeasurementSequenceGroup, int64_t, ReceivedChunksCount)
  OPENAPI_OPTIONAL(MeasurementSequenceGroup, int64_t, FinalSequenceNumber)
  OPENAPI_REQUIRED(MeasurementSequenceGroup, Time, CreatedAt)
  OPENAPI_REQUIRED(MeasurementSequenceGroup, Time, UpdatedAt)

  OPENAPI_MODEL(MeasurementSequenceGroup)
};

}  // namespace vantrel::openapi

// The body that registers or finalises one sequence of a measurement.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class MeasurementSequenceGroupReplace final : public MappedNullable {
 public:
  std::optional<int64_t> ExpectedDataPoints;
  std::optional<int64_t> FinalSequenceNumber;

  OPENAPI_OPTIONAL(MeasurementSequenceGroupReplace, int64_t, ExpectedDataPoints)
  OPENAPI_OPTIONAL(MeasurementSequenceGroupReplace, int64_t, FinalSequenceNumber)

  OPENAPI_MODEL(MeasurementSequenceGroupReplace)
};

}  // namespace vantrel::openapi

// The reply to the end of a measurement.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class SequenceSummary final : public MappedNullable {
 public:
  std::string Status;

  OPENAPI_REQUIRED(SequenceSummary, std::string, Status)

  OPENAPI_MODEL(SequenceSummary)
};

}  // namespace vantrel::openapi

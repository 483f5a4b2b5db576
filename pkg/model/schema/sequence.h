// A sequence of a measurement: the record of a run of chunks, with the
// totals that the store keeps current on every chunk save and delete.
#pragma once

#include <cstdint>
#include <optional>

#include "pkg/model/schema/enums.h"
#include "platform/uuid.h"

namespace vantrel::schema {

struct Sequence {
  Uuid UUID;
  uint32_t TotalDataPoints = 0;
  uint32_t ExpectedFinalSequenceNumber = 0;
  schema::UploadMethod UploadMethod;
  // Bytes and number of the chunks the store holds for the sequence; an
  // absent total counts as 0 wherever totals are summed.
  std::optional<uint64_t> TotalChunkSize;
  std::optional<uint64_t> TotalChunkCount;
};

}  // namespace vantrel::schema

#include "pkg/model/schema/measurement.h"

#include <utility>

namespace vantrel::schema {

const schema::BaseTime* Measurement::BaseTime() const {
  for (const auto& b : BaseTimes) {
    if (b.BaseTimeType == BaseTimeType) return &b;
  }
  return nullptr;
}

schema::BaseTime* Measurement::BaseTime() {
  return const_cast<schema::BaseTime*>(std::as_const(*this).BaseTime());
}

// Sums run unsigned, so totals read from a damaged store wrap instead of
// overflowing; the result is then taken as signed.
MeasurementDataSize Measurement::DataSize() const {
  uint64_t total = 0, held = 0, exported = 0;
  for (const auto& seq : Sequences) {
    uint64_t size = seq.TotalChunkSize.value_or(0);
    total += size;
    if (seq.UploadMethod == kUploadMethodHold) held += size;
    if (seq.UploadMethod == kUploadMethodExport) exported += size;
  }
  return {static_cast<int64_t>(total), static_cast<int64_t>(held), static_cast<int64_t>(exported)};
}

int64_t Measurement::ChunkCount() const {
  uint64_t n = 0;
  for (const auto& seq : Sequences) n += seq.TotalChunkCount.value_or(0);
  return static_cast<int64_t>(n);
}

}  // namespace vantrel::schema

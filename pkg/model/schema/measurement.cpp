#include "pkg/model/schema/measurement.h"

#include <cstdint>
#include <limits>
#include <string_view>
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

namespace {

// Adds `v` to `sum` within the range of a signed byte count or number;
// false when a value or the sum leaves it (a stored negative total reads
// as a value past that range).
bool AddInRange(int64_t& sum, uint64_t v) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (v > static_cast<uint64_t>(kMax) || static_cast<int64_t>(v) > kMax - sum) return false;
  sum += static_cast<int64_t>(v);
  return true;
}

// Why `v`, the `total` of `seq`, could not be added: it is out of range
// itself, or the sum over the sequences is.
Error OutOfRange(const Sequence& seq, std::string_view total, uint64_t v) {
  if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Errorf("sequence {}: {} {} is out of range", seq.UUID, total, v);
  }
  return Errorf("the sum of {} over its sequences is out of range", total);
}

}  // namespace

Result<MeasurementDataSize> Measurement::DataSize() const {
  MeasurementDataSize out;
  for (const auto& seq : Sequences) {
    const uint64_t size = seq.TotalChunkSize.value_or(0);
    bool ok = AddInRange(out.total, size);
    if (ok && seq.UploadMethod == kUploadMethodHold) ok = AddInRange(out.held, size);
    if (ok && seq.UploadMethod == kUploadMethodExport) ok = AddInRange(out.pending_export, size);
    if (!ok) return Fail(OutOfRange(seq, "total_chunk_size", size));
  }
  return out;
}

Result<int64_t> Measurement::ChunkCount() const {
  int64_t n = 0;
  for (const auto& seq : Sequences) {
    const uint64_t count = seq.TotalChunkCount.value_or(0);
    if (!AddInRange(n, count)) return Fail(OutOfRange(seq, "total_chunk_count", count));
  }
  return n;
}

}  // namespace vantrel::schema

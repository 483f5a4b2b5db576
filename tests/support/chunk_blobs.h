// Chunk blobs for tests and benchmarks: serialised pb.StoreDataChunk
// messages of an exact size, holding data points as a recorder writes them
// (a timestamp about every millisecond, sixteen slowly varying 16-bit
// channels), so that gzip works on data of a realistic kind rather than on
// runs of zeros or on noise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::test {

// One chunk with `sequence_number` and exactly `size` bytes (at least 16);
// the same arguments give the same bytes.
std::string ChunkBlob(uint32_t sequence_number, size_t size, uint64_t seed = 1);

}  // namespace vantrel::test

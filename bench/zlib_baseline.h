// The baseline of the engine mode: zlib level 1, one thread, gzip framing,
// of the same length-prefixed chunk bytes in the same batches as the engine
// cuts them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vantrel::bench {

struct ZlibFigures {
  double bytes_per_second = 0;  // of the length-prefixed content
  int64_t compressed = 0;       // bytes of all gzip members
};

// Every batch of the JSON-file stores in `dirs`, cut at `batch_size`; the
// chunk files are read first and only the compression is timed.
ZlibFigures ZlibLevel1(const std::vector<std::filesystem::path>& dirs, int64_t batch_size);

}  // namespace vantrel::bench

// How a sequence's chunk list is cut into upload batches: in list order, a
// batch takes chunks while its size is still below the batch size, so it
// holds at least one chunk and ends above the size by at most its last one.
#pragma once

#include <cstdint>
#include <vector>

#include "pkg/model/schema/chunk.h"

namespace vantrel::uploader {

struct ChunkBatch {
  std::vector<uint64_t> ids;  // in the order of the list
  int64_t size = 0;           // sum of the listed sizes
};

// A batch size of 0 or below gives one chunk per batch.
std::vector<ChunkBatch> CutBatches(const std::vector<schema::ChunkAbstract>& chunks, int64_t batch_size);

}  // namespace vantrel::uploader

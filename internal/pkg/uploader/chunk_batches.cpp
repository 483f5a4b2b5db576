/*
 * Cuts a chunk list into consecutive batches in one pass.
 */
#include "internal/pkg/uploader/chunk_batches.h"

namespace vantrel::uploader {

std::vector<ChunkBatch> CutBatches(const std::vector<schema::ChunkAbstract>& chunks, int64_t batch_size) {
  std::vector<ChunkBatch> batches;
  size_t next = 0;
  while (next < chunks.size()) {
    ChunkBatch batch;
    // Sizes 4, 4, 4 with a batch size of 6: the first batch stops at 8, the second takes the last
    // 4.
    do {  // at least one chunk, whatever the size
      batch.ids.push_back(chunks[next].ID);
      batch.size += chunks[next].Size;
      ++next;
    } while (next < chunks.size() && batch.size < batch_size);
    batches.push_back(std::move(batch));
  }
  return batches;
}

}  // namespace vantrel::uploader

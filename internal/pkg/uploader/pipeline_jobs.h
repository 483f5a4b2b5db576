// What travels through the engine's pipeline within one pass: the
// measurement handed from stage to stage, the batches of one sequence, and
// the pass's shared state. Internal to the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/pkg/uploader/uploader.h"
#include "pkg/model/schema/schema.h"

namespace vantrel::uploader {

// One measurement of the pass's listing. The record belongs to the pass and
// outlives every worker of it.
struct Uploader::measurementJob {
  schema::Measurement* measurement = nullptr;
};

// One batch of a sequence's chunks; measurement and sequence are the pass's
// records, not copies.
struct Uploader::chunksJob {
  schema::Measurement* measurement = nullptr;
  const schema::Sequence* sequence = nullptr;
  std::vector<uint64_t> chunkIDs;
  int64_t totalSize = 0;
};

// One prepared batch on its way from the chunk pipeline's producer to its
// uploading side.
struct Uploader::pipelineItem {
  const chunksJob* job = nullptr;  // points into the sequence's batches
  task::BatchBody data;            // the prepared body; null after a failed preparation
  task::PrepareStats prepareStats;
  Error err;  // the preparation's
};

// One pass: its flags, and the tasks that close the metadata and
// sequence stages' output queues once their workers have ended. Destroying it
// joins those tasks, so it must go before the listing does.
struct Uploader::PassState {
  std::atomic<bool> failed{false};
  // A trashed measurement with data was found valid again: the pass counts as
  // work, so another pass follows.
  std::atomic<bool> revalidated{false};
  std::vector<std::jthread> closers;  // touched by the pass loop's task only
};

}  // namespace vantrel::uploader

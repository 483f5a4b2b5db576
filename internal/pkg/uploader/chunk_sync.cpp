// The chunk upload of one sequence: whether its chunks may go now, which
// upload form and batch size, and the batches cut from its chunk list.
#include <fmt/format.h>

#include "internal/pkg/uploader/chunk_batches.h"
#include "internal/pkg/uploader/limiter/nop_rate_limiter.h"
#include "internal/pkg/uploader/pipeline_jobs.h"
#include "internal/pkg/uploader/short_uuid.h"
#include "internal/pkg/uploader/task/store_failure.h"
#include "internal/pkg/uploader/task_manager.h"
#include "pkg/log/log.h"
#include "platform/fatal.h"
#include "platform/go_text.h"

namespace vantrel::uploader {

// An empty error means that at least one chunk was uploaded. kErrNoChunk means there was nothing
// to send; kErrSkip, kErrOnHold and kErrOnExport mean the sequence is held back. ChunkWorker
// relies on this distinction to decide about completion, so a new outcome needs a case there as
// well.
Error Uploader::processChunksSync(const Context& ctx, task::Executor& ex, limiter::RateLimiter& limiter,
                                  schema::Measurement& m, const schema::Sequence& s) {
  if (Error err = ctx.Err()) return err;
  // List errors pass through StoreFailure, so callers of this helper return them unchanged.
  auto list_chunks = [&]() -> Result<std::vector<schema::ChunkAbstract>> {
    auto chunks = ex.DB->Chunk(m.UUID)->List(ctx, s.UUID);
    if (!chunks) return Fail(task::StoreFailure(chunks.error()));
    return chunks;
  };
  // The list is read even though nothing will be sent: a sequence without chunks must not hold
  // back the measurement's completion, one with chunks must.
  if (!autoUpload.load()) {
    auto chunks = list_chunks();
    if (!chunks) return chunks.error();
    return chunks->empty() ? kErrNoChunk : kErrSkip;
  }
  // Decided from the sequence alone, without reading its chunk list.
  if (s.UploadMethod == schema::kUploadMethodHold && !uploadEvenIfSuspended) return kErrOnHold;
  if (s.UploadMethod == schema::kUploadMethodExport && !uploadEvenIfPendingExport) {
    auto chunks = list_chunks();
    if (!chunks) return chunks.error();
    return chunks->empty() ? kErrNoChunk : kErrOnExport;
  }
  log::D("uploader chunk synchronization starting for measurement ", QuotedShort8(m.UUID), ", sequence ",
         QuotedShort8(s.UUID));

  const bool stream = !forceLegacyUpload && taskManager->ClientSupportsPbStreamUpload();
  const bool bulk = isBulkRequest();
  // The bulk size needs both the stream form and a bulk request; a bulk request in the legacy form
  // keeps the normal size.
  int64_t batch_size = stream && bulk ? uploadBulkRequestSize.load() : uploadRequestSize.load();
  limiter::NopRateLimiter nop;
  // Bulk requests bypass the caller's limiter. `nop` has to live until the pipeline returns, since
  // this is only a reference to it.
  limiter::RateLimiter& chosen_limiter = bulk ? static_cast<limiter::RateLimiter&>(nop) : limiter;
  // A positive forced size overrides either choice; 0 or below leaves it alone.
  if (forceRequestSize > 0) batch_size = forceRequestSize;
  // Tested after the override, so a forced size can stand in for a configured 0.
  if (batch_size == 0) Fatal("uploader: requestSize must not be zero");

  std::vector<chunksJob> jobs;
  {
    auto chunks = list_chunks();
    if (!chunks) return chunks.error();
    for (ChunkBatch& batch : CutBatches(*chunks, batch_size)) {
      // Jobs hold pointers to `m` and `s`, not copies, so they may not outlive this call. The
      // chunk list itself is freed at the end of this block, before the uploads start.
      jobs.push_back({.measurement = &m, .sequence = &s, .chunkIDs = std::move(batch.ids), .totalSize = batch.size});
    }
  }

  // The form is chosen once, by the preparation; the body carries it to
  // its upload.
  PrepareOp prepare = [&ex, stream](const Context& c, const schema::Measurement& pm, const schema::Sequence& ps,
                                    const std::vector<uint64_t>& ids) {
    return stream ? ex.PrepareBatch(c, pm, ps, ids) : ex.PrepareProtoChunks(c, pm, ps, ids);
  };
  UploadOp upload = [&ex](const Context& c, schema::Measurement& um, const schema::Sequence& us,
                          const std::vector<uint64_t>& ids, const task::BatchBody& body) {
    return ex.UploadPrepared(c, um, us, ids, body);
  };

  const Clock::time_point start = Clock::now();
  auto [uploaded, err] = executePipeline(ctx, jobs, chosen_limiter, prepare, upload);
  // An error wins even if some batches went through; their count is dropped here.
  if (err) {
    log::W("uploader chunk synchronization failed for measurement ", QuotedShort8(m.UUID), ", sequence ",
           QuotedShort8(s.UUID), ": ", err);
    return err;
  }
  if (uploaded > 0) {
    log::I(fmt::format("uploader seq done meas=`{:.8}` seq=`{:.8}` jobs={} chunks={} elapsed={}", m.UUID.String(),
                       s.UUID.String(), jobs.size(), uploaded, go_text::FormatDuration(Clock::now() - start)));
    return {};
  }
  log::D("uploader chunk synchronization completed for measurement ", QuotedShort8(m.UUID), ", sequence ",
         QuotedShort8(s.UUID));
  // No error and no upload, as with an empty list: the caller may still complete the measurement.
  return kErrNoChunk;
}

}  // namespace vantrel::uploader

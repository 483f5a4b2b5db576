// The prepare and upload pipeline of one sequence: a producer task reads and
// encodes the next batch while the calling task uploads the current one; the
// one-slot queue between them bounds what is held to three batches.
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "internal/pkg/uploader/limiter/rate_limiter.h"
#include "internal/pkg/uploader/pipeline_jobs.h"
#include "internal/pkg/uploader/task/store_failure.h"
#include "pkg/log/log.h"
#include "platform/defer.h"
#include "platform/go_text.h"

namespace vantrel::uploader {

namespace {

// Sums over one run. The producer's times (db_read, encode) overlap with the caller's (rate_wait,
// http, db_delete), so together they can exceed the elapsed time. The uploaded_* fields grow only
// after an upload without error.
struct PipelineTotals {
  Duration db_read{};
  Duration encode{};
  Duration rate_wait{};
  Duration http{};
  Duration db_delete{};
  int64_t raw_bytes = 0;
  int64_t encoded_bytes = 0;
  int64_t uploaded_bytes = 0;
  int64_t uploaded_chunks = 0;
};

// Fits a byte count into the int handed to the limiter: -5 becomes 0, and 3000000000 becomes
// 2147483647 where int has 32 bits, instead of wrapping to a negative number.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max())); }

std::string D(Duration d) { return go_text::FormatDuration(d); }

}  // namespace

std::pair<int64_t, Error> Uploader::executePipeline(const Context& ctx, const std::vector<chunksJob>& jobs,
                                                    limiter::RateLimiter& limiter, const PrepareOp& prepare,
                                                    const UploadOp& upload) {
  Channel<pipelineItem> queue(1);
  const Clock::time_point start = Clock::now();
  // Ends early once the measurement is given up.
  auto [produce_ctx, stop_producing] = WithCancel(ctx);
  std::jthread producer([&, produce_ctx = produce_ctx] {
    auto close = Defer([&] { queue.Close(); });
    for (const chunksJob& job : jobs) {
      if (job.chunkIDs.empty()) continue;
      pipelineItem item{.job = &job, .data = {}, .prepareStats = {}, .err = {}};
      if (Result<task::Prepared> prepared = prepare(produce_ctx, *job.measurement, *job.sequence, job.chunkIDs)) {
        item.data = std::move(prepared->Body);
        item.prepareStats = prepared->Stats;
      } else {
        item.err = prepared.error();
      }
      if (queue.Send(produce_ctx, std::move(item))) return;  // the context ended
    }
  });

  PipelineTotals totals;
  Error last;
  for (;;) {
    Result<pipelineItem> next = queue.Recv(ctx);
    if (!next) break;  // drained, or the context ended
    pipelineItem item = std::move(*next);
    const chunksJob& job = *item.job;
    totals.db_read += item.prepareStats.DBRead;
    totals.encode += item.prepareStats.Encode;
    totals.raw_bytes += item.prepareStats.RawBytes;
    totals.encoded_bytes += item.prepareStats.EncodedBytes;
    if (item.err) {
      log::D("uploader chunk prepare error: ", item.err);
      last = item.err;
      Halt(item.err);  // the rest of the sequence is not sent after a store failure
      if (task::FindMeasurementFailure(item.err)) break;  // nor after data that cannot be sent
      continue;
    }
    const Clock::time_point wait_start = Clock::now();
    if (Error err = limiter.Acquire(ctx, ClampToInt(item.prepareStats.RawBytes))) {
      last = err;
      continue;
    }
    const Duration rate_wait = Clock::now() - wait_start;
    totals.rate_wait += rate_wait;
    task::UploadOutcome outcome = upload(ctx, *job.measurement, *job.sequence, job.chunkIDs, item.data);
    item.data = {};  // the body is no longer needed
    if (log::Enabled(log::LogLevel::Debug)) {
      log::D(fmt::format(
          "uploader batch meas=`{:.8}` seq=`{:.8}` chunks={} raw={}B | db_read={} encode={} | rate_wait={} "
          "http={} db_del={}",
          job.measurement->UUID.String(), job.sequence->UUID.String(), job.chunkIDs.size(),
          item.prepareStats.RawBytes, D(item.prepareStats.DBRead), D(item.prepareStats.Encode), D(rate_wait),
          D(outcome.Stats.HTTP), D(outcome.Stats.DBDelete)));
    }
    totals.http += outcome.Stats.HTTP;
    totals.db_delete += outcome.Stats.DBDelete;
    if (outcome.Err) {
      log::D("uploader chunk upload error: ", outcome.Err);
      last = outcome.Err;
      Halt(outcome.Err);
    } else {
      totals.uploaded_bytes += job.totalSize;
      totals.uploaded_chunks += static_cast<int64_t>(job.chunkIDs.size());
    }
  }
  stop_producing();
  producer.join();

  const Duration elapsed = Clock::now() - start;
  if (elapsed > Duration::zero() && totals.uploaded_bytes > 0 && log::Enabled(log::LogLevel::Debug) &&
      !jobs.empty()) {
    const double percent = totals.raw_bytes > 0 ? 100.0 * static_cast<double>(totals.encoded_bytes) /
                                                     static_cast<double>(totals.raw_bytes)
                                               : 0.0;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    log::D(fmt::format(
        "uploader timing meas=`{}` seq=`{}` jobs={} raw={}B enc={}B({:.0f}%) elapsed={} tp={:.2f}MB/s | "
        "db_read={} encode={} | rate_wait={} http={} db_del={}",
        jobs.front().measurement->UUID.String().substr(0, 8), jobs.front().sequence->UUID.String().substr(0, 8),
        jobs.size(), totals.raw_bytes, totals.encoded_bytes, percent, D(elapsed),
        static_cast<double>(totals.raw_bytes) / seconds / (1024.0 * 1024.0), D(totals.db_read), D(totals.encode),
        D(totals.rate_wait), D(totals.http), D(totals.db_delete)));
  }
  return {totals.uploaded_chunks, last};
}

}  // namespace vantrel::uploader

// The prepare and upload pipeline of one sequence: a producer task reads and
// encodes the next batch while the calling task uploads the current one; the
// one-slot queue between them bounds what is held to three batches.
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "internal/pkg/uploader/limiter/rate_limiter.h"
#include "internal/pkg/uploader/pipeline_jobs.h"
#include "pkg/log/log.h"
#include "platform/defer.h"
#include "platform/gofmt.h"

namespace vantrel::uploader {

namespace {

struct pipelineTotals {
  Duration dbRead{};
  Duration encode{};
  Duration rateWait{};
  Duration http{};
  Duration dbDelete{};
  int64_t rawBytes = 0;
  int64_t encodedBytes = 0;
  int64_t uploadedBytes = 0;
  int64_t uploadedChunks = 0;
};

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max())); }

std::string D(Duration d) { return gofmt::FormatDuration(d); }

}  // namespace

std::pair<int64_t, Error> Uploader::executePipeline(const Context& ctx, const std::vector<chunksJob>& jobs,
                                                    limiter::RateLimiter& limiter, const PrepareOp& prepare,
                                                    const UploadOp& upload) {
  Channel<pipelineItem> queue(1);
  const Clock::time_point start = Clock::now();
  std::jthread producer([&] {
    auto close = Defer([&] { queue.Close(); });
    for (const chunksJob& job : jobs) {
      if (job.chunkIDs.empty()) continue;
      pipelineItem item{.job = &job, .data = {}, .prepareStats = {}, .err = {}};
      if (Result<task::Prepared> prepared = prepare(ctx, *job.measurement, *job.sequence, job.chunkIDs)) {
        item.data = std::move(prepared->Body);
        item.prepareStats = prepared->Stats;
      } else {
        item.err = prepared.error();
      }
      if (queue.Send(ctx, std::move(item))) return;  // the context ended
    }
  });

  pipelineTotals totals;
  Error last;
  for (;;) {
    Result<pipelineItem> next = queue.Recv(ctx);
    if (!next) break;  // drained, or the context ended
    pipelineItem item = std::move(*next);
    const chunksJob& job = *item.job;
    totals.dbRead += item.prepareStats.DBRead;
    totals.encode += item.prepareStats.Encode;
    totals.rawBytes += item.prepareStats.RawBytes;
    totals.encodedBytes += item.prepareStats.EncodedBytes;
    if (item.err) {
      log::D("uploader chunk prepare error: ", item.err);
      last = item.err;
      continue;
    }
    const Clock::time_point waitStart = Clock::now();
    if (Error err = limiter.Acquire(ctx, ClampToInt(item.prepareStats.RawBytes))) {
      last = err;
      continue;
    }
    const Duration rateWait = Clock::now() - waitStart;
    totals.rateWait += rateWait;
    task::UploadOutcome outcome = upload(ctx, *job.measurement, *job.sequence, job.chunkIDs, item.data);
    item.data.reset();  // the body is no longer needed
    if (log::Enabled(log::LogLevel::Debug)) {
      log::D(fmt::format(
          "uploader batch meas=`{:.8}` seq=`{:.8}` chunks={} raw={}B | db_read={} encode={} | rate_wait={} "
          "http={} db_del={}",
          job.measurement->UUID.String(), job.sequence->UUID.String(), job.chunkIDs.size(),
          item.prepareStats.RawBytes, D(item.prepareStats.DBRead), D(item.prepareStats.Encode), D(rateWait),
          D(outcome.Stats.HTTP), D(outcome.Stats.DBDelete)));
    }
    totals.http += outcome.Stats.HTTP;
    totals.dbDelete += outcome.Stats.DBDelete;
    if (outcome.Err) {
      log::D("uploader chunk upload error: ", outcome.Err);
      last = outcome.Err;
    } else {
      totals.uploadedBytes += job.totalSize;
      totals.uploadedChunks += static_cast<int64_t>(job.chunkIDs.size());
    }
  }
  producer.join();

  const Duration elapsed = Clock::now() - start;
  if (elapsed > Duration::zero() && totals.uploadedBytes > 0 && log::Enabled(log::LogLevel::Debug) &&
      !jobs.empty()) {
    const double percent = totals.rawBytes > 0 ? 100.0 * static_cast<double>(totals.encodedBytes) /
                                                     static_cast<double>(totals.rawBytes)
                                               : 0.0;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    log::D(fmt::format(
        "uploader timing meas=`{}` seq=`{}` jobs={} raw={}B enc={}B({:.0f}%) elapsed={} tp={:.2f}MB/s | "
        "db_read={} encode={} | rate_wait={} http={} db_del={}",
        jobs.front().measurement->UUID.String().substr(0, 8), jobs.front().sequence->UUID.String().substr(0, 8),
        jobs.size(), totals.rawBytes, totals.encodedBytes, percent, D(elapsed),
        static_cast<double>(totals.rawBytes) / seconds / (1024.0 * 1024.0), D(totals.dbRead), D(totals.encode),
        D(totals.rateWait), D(totals.http), D(totals.dbDelete)));
  }
  return {totals.uploadedChunks, last};
}

}  // namespace vantrel::uploader

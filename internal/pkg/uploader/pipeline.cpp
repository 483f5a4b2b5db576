// The pass loop and the mechanics of the three stages: each stage takes a
// free pooled client per measurement and starts one worker with it, so the
// pool bounds how many workers of all stages run at once, and a measurement
// moves on to the next stage as soon as its own worker succeeds.
#include <memory>
#include <utility>

#include "internal/pkg/uploader/cycle_events.h"
#include "internal/pkg/uploader/pipeline_jobs.h"
#include "internal/pkg/uploader/task_manager.h"
#include "internal/pkg/uploader/worker_group.h"
#include "pkg/log/log.h"
#include "platform/defer.h"

namespace vantrel::uploader {

std::jthread Uploader::runPipelineCycle(const Context& ctx, limiter::RateLimiter& limiter, CycleEvents& events) {
  return std::jthread([this, ctx, &limiter, &events] { RunPasses(ctx, limiter, events); });
}

void Uploader::RunPasses(const Context& ctx, limiter::RateLimiter& limiter, CycleEvents& events) {
  Error result;
  auto send = Defer([&] { events.SetResult(result); });
  for (;;) {
    Result<std::vector<schema::Measurement>> listed = taskManager->ListPendingMeasurements(ctx);
    if (!listed) {
      Halt(listed.error());
      result = listed.error();
      return;
    }
    std::vector<schema::Measurement> listing = std::move(*listed);
    if (listing.empty()) {
      result = kErrNoOperation;
      return;
    }
    log::D("uploader pipeline batch start with ", listing.size(), " measurements");
    bool processed = false;
    bool failed = false;
    bool revalidated = false;
    {
      PassState pass;  // joined before the listing goes
      auto metadata_out = executeMetadataSyncStage(ctx, listing, pass);
      auto sequence_out = executeSequenceSyncStage(ctx, *metadata_out, pass);
      processed = executeChunkSyncStage(ctx, *sequence_out, limiter, pass);
      for (std::jthread& closer : pass.closers) closer.join();
      failed = pass.failed.load();
      revalidated = pass.revalidated.load();
    }
    log::D("uploader pipeline batch end with processed=", processed);
    if (failed_.Done()) {
      // Halted: neither idle nor worth another pass.
      result = failed_.Cause();
      return;
    }
    if (!processed && !revalidated) {
      result = failed ? kErrNoProgress : kErrNoOperation;
      return;
    }
  }
}

namespace {

// Starts `work` in `group` with an executor bound to a free pooled client,
// and gives the client back when the work ends. When no client can be had
// (the pipeline context ended or the pool closed), the measurement is passed
// over in this stage.
template <class Work>
void StartWorker(WorkerGroup& group, TaskManager& tm, const Context& ctx, Work work) {
  std::shared_ptr<task::Executor> ex = tm.AcquireTaskExecutor(ctx);
  if (!ex) return;
  group.Start([&tm, ex, work = std::move(work)] {
    auto release = Defer([&] { tm.ReleaseTaskExecutor(*ex); });
    work(*ex);
  });
}

// Waits for the stage's workers, then closes its output queue.
template <class Job>
std::jthread StartCloser(std::unique_ptr<WorkerGroup> workers, std::shared_ptr<Channel<Job>> out) {
  return std::jthread([workers = std::move(workers), out = std::move(out)] {
    workers->Wait();
    out->Close();
  });
}

}  // namespace

std::shared_ptr<Channel<Uploader::measurementJob>> Uploader::executeMetadataSyncStage(
    const Context& ctx, std::vector<schema::Measurement>& listing, PassState& pass) {
  auto out = std::make_shared<Channel<measurementJob>>(listing.size());
  auto workers = std::make_unique<WorkerGroup>();
  for (schema::Measurement& m : listing) {
    if (GivenUp(m.UUID)) continue;  // nothing more of it is sent
    StartWorker(*workers, *taskManager, ctx, [this, ctx, &m, &pass, out](task::Executor& ex) {
      MetadataWorker(ctx, ex, m, pass, *out);
    });
  }
  pass.closers.push_back(StartCloser(std::move(workers), out));
  return out;
}

std::shared_ptr<Channel<Uploader::measurementJob>> Uploader::executeSequenceSyncStage(
    const Context& ctx, Channel<measurementJob>& input, PassState& pass) {
  auto out = std::make_shared<Channel<measurementJob>>(input.Capacity());
  auto workers = std::make_unique<WorkerGroup>();
  for (;;) {
    Result<measurementJob> job = input.Recv(ctx);
    if (!job) break;  // closed, or the pipeline ended
    schema::Measurement* m = job->measurement;
    StartWorker(*workers, *taskManager, ctx, [this, ctx, m, &pass, out](task::Executor& ex) {
      SequenceWorker(ctx, ex, *m, pass, *out);
    });
  }
  pass.closers.push_back(StartCloser(std::move(workers), out));
  return out;
}

bool Uploader::executeChunkSyncStage(const Context& ctx, Channel<measurementJob>& input,
                                     limiter::RateLimiter& limiter, PassState& pass) {
  std::atomic<bool> processed{false};
  WorkerGroup workers;
  for (;;) {
    Result<measurementJob> job = input.Recv(ctx);
    if (!job) break;
    schema::Measurement* m = job->measurement;
    StartWorker(workers, *taskManager, ctx, [this, ctx, m, &limiter, &pass, &processed](task::Executor& ex) {
      ChunkWorker(ctx, ex, limiter, *m, pass, processed);
    });
  }
  workers.Wait();
  return processed.load();
}

bool Uploader::StepFailed(PassState& pass, const schema::Measurement& m, const Error& err) {
  if (!Halt(err) && GiveUp(m, err)) return true;
  pass.failed.store(true);
  return false;
}

}  // namespace vantrel::uploader

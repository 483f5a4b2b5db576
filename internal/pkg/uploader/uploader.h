// The upload engine of one store. Run repeats upload cycles until its context
// ends: each cycle opens a pool of server clients, runs passes of a three-
// stage pipeline (metadata, sequences, chunks and completion) over every
// measurement of the store for as long as a pass uploads chunk data, pauses,
// and closes the pool again. The idle flag tells the caller that a cycle
// found nothing left to do; Failed() that it met an error no cycle mends;
// MeasurementFailures() which measurements it gave up.
//
//   auto engine = uploader::NewUploader(db, client_cfg, param_updates, cfg);
//   std::jthread run([&] { engine->Run(ctx, params); });   // until ctx ends
//   ... while (!engine->Idle()) poll ...
//
// Threads: Run's caller runs the cycle loop; per cycle the engine starts the
// pass loop, one worker per measurement and stage (at most UploadConcurrency
// at once, since each holds a pooled client), one producer per sequence being
// uploaded, and the forwarders of the parameter and clean-up queues. All of
// them are joined before the cycle ends. Idle may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <unordered_set>
#include <vector>

#include "internal/pkg/format/agent_config_deferred_upload.h"
#include "internal/pkg/uploader/concurrency_controller.h"
#include "internal/pkg/uploader/task/executor.h"
#include "pkg/corvane/config.h"
#include "pkg/model/database.h"
#include "pkg/model/schema/schema.h"
#include "platform/channel.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/time.h"
#include "platform/uuid.h"

namespace vantrel::limiter {
class RateLimiter;
}  // namespace vantrel::limiter

namespace vantrel::uploader {

class CycleEvents;
class StateReporter;
class TaskManager;
struct Vacuumer;

// Results of a pass loop and outcomes of the steps, compared by identity.
extern const Error kErrAlreadyRunning;  // "already running"
extern const Error kErrNoOperation;     // "no operation": nothing left to do
extern const Error kErrNoProgress;      // "no progress": a stage failed, no data went up
extern const Error kErrNoChunk;         // "no chunk": nothing to upload for a sequence now
extern const Error kErrSkip;            // "skip": automatic upload is off
extern const Error kErrOnHold;          // "on hold": the sequence is suspended
extern const Error kErrOnExport;        // "on export": the sequence waits for an export

// The engine's settings.
struct Config {
  // 1: the run guard is the engine's own; any other value: the process-wide one.
  uploader::ConcurrencyScope ConcurrencyScope = 1;
  // First retry delay and jitter range of every executor's back-off, and its
  // cap.
  Duration Downtime = std::chrono::seconds(3);
  Duration DowntimeMaxBackoff = std::chrono::seconds(60);
  // Deletions from the store: completed measurements; ended ones still
  // "COLLECTING" once all their data is sent; ended ones marked "TRASHED",
  // "REMOVED" or "BROKEN".
  bool VacuumCompletedMeasurement = false;
  bool VacuumIncompleteMeasurement = false;
  bool VacuumTrashedMeasurement = false;
  bool VacuumRemovedMeasurement = false;
  bool VacuumBrokenMeasurement = false;
  // Never use the stream upload.
  bool ForceLegacyUpload = false;
  // Above 0: the batch size in bytes, overriding the run parameters.
  int64_t ForceRequestSize = 0;
  // Pooled server clients per cycle: the bound on concurrent workers.
  uint64_t UploadConcurrency = 1;
  // Upload sequences whose upload method is "Hold" / "Export".
  bool UploadEvenIfSuspended = false;
  bool UploadEvenIfPendingExport = false;
  // The state reporter's info file (empty: none) and its update period.
  std::string InfoFilePath;
  Duration InfoFileInterval{};
  // Asked per sequence whether its upload is a bulk upload; absent: never.
  std::function<bool()> IsBulkRequest;
  // A data-only store: name, description and end are not sent.
  bool DataOnly = false;

  // Pauses between cycles: after a pass loop that ended with "no operation"
  // or "no progress", and after any other pipeline error. Tests shorten them.
  Duration cycle_pause = std::chrono::seconds(3);
  Duration error_pause = std::chrono::milliseconds(200);
};

class Uploader {
 public:
  ~Uploader();
  Uploader(const Uploader&) = delete;
  Uploader& operator=(const Uploader&) = delete;

  // Runs cycles until `ctx` ends and returns its error; "already running"
  // when another run holds the guard; "uploader failed to open corvane
  // client pool: %w" when a cycle cannot open its pool.
  Error Run(const Context& ctx, format::AgentConfigDeferredUpload params);
  // Set when a cycle's pipeline ended with nothing left to do; cleared when
  // the next cycle starts.
  bool Idle() const { return idle.load(); }
  // Ends, with the error as its Cause, once a step met an error that no
  // further cycle mends, so that the caller ends the upload of this store:
  // an error of the store itself (task::StoreFailure: a file or row that
  // cannot be read, parsed or written), or a connection refused for good
  // (command::RefusedConnection). From then on
  // the engine sends nothing more: the pass stops at its next wait, no idle
  // flag is set, and Run waits for its context. The first such error stays.
  // Server errors (5xx, 429, time-outs, no connection) never end it, nor
  // does a measurement failure.
  Context Failed() const { return failed_; }
  // The measurements given up so far, in the order they failed, each with
  // the error that ended it: data that the measurement cannot send as it is
  // (task::MeasurementFailure). Nothing more of such a measurement is sent
  // in the engine's life; the other measurements go on.
  std::vector<std::pair<Uuid, Error>> MeasurementFailures() const;

 private:
  friend std::unique_ptr<Uploader> NewUploader(std::shared_ptr<model::Database>, corvane::Config,
                                               std::shared_ptr<Channel<format::AgentConfigDeferredUpload>>,
                                               Config);
  struct measurementJob;
  struct chunksJob;
  struct pipelineItem;
  struct PassState;

  // Reads and encodes one batch for its upload form (runs on the producer).
  using PrepareOp = std::function<Result<task::Prepared>(const Context&, const schema::Measurement&,
                                                         const schema::Sequence&, const std::vector<uint64_t>&)>;
  // Uploads one prepared batch (runs on the chunk worker).
  using UploadOp = std::function<task::UploadOutcome(const Context&, schema::Measurement&, const schema::Sequence&,
                                                     const std::vector<uint64_t>&, const task::BatchBody&)>;

  Uploader(std::shared_ptr<model::Database> db, corvane::Config client_config,
           std::shared_ptr<Channel<format::AgentConfigDeferredUpload>> parameter_updates, Config config);

  // The cycle loop's parts.
  // One cycle; an error when Run must end with it.
  std::optional<Error> RunCycle(const Context& ctx, format::AgentConfigDeferredUpload& params,
                                limiter::RateLimiter& limiter);
  std::jthread runPipelineCycle(const Context& ctx, limiter::RateLimiter& limiter, CycleEvents& events);
  void RunPasses(const Context& ctx, limiter::RateLimiter& limiter, CycleEvents& events);
  Duration applyPipelineResult(const Error& result);
  // Ends the engine's work (see Failed) when `err` is an error no cycle
  // mends; true then.
  bool Halt(const Error& err);
  // Gives up measurement `m` (see MeasurementFailures) when `err` is a
  // measurement failure; true then.
  bool GiveUp(const schema::Measurement& m, const Error& err);
  bool GivenUp(const Uuid& measurement) const;
  // A step of `pass` failed with `err` for `m`; true when `m` was given up.
  // A measurement given up does not fail the pass: no later pass mends it.
  bool StepFailed(PassState& pass, const schema::Measurement& m, const Error& err);
  // Once every chunk that `m`'s sequences listed has been sent: a
  // measurement failure when the store's own totals still count chunks of
  // them, which its chunk listing never returned.
  Error checkNothingLeft(const Context& ctx, task::Executor& ex, const schema::Measurement& m);

  // The stages and their steps.
  std::shared_ptr<Channel<measurementJob>> executeMetadataSyncStage(const Context& ctx,
                                                                    std::vector<schema::Measurement>& listing,
                                                                    PassState& pass);
  std::shared_ptr<Channel<measurementJob>> executeSequenceSyncStage(const Context& ctx,
                                                                    Channel<measurementJob>& input,
                                                                    PassState& pass);
  bool executeChunkSyncStage(const Context& ctx, Channel<measurementJob>& input, limiter::RateLimiter& limiter,
                             PassState& pass);
  void MetadataWorker(const Context& ctx, task::Executor& ex, schema::Measurement& m, PassState& pass,
                      Channel<measurementJob>& out);
  void SequenceWorker(const Context& ctx, task::Executor& ex, schema::Measurement& m, PassState& pass,
                      Channel<measurementJob>& out);
  void ChunkWorker(const Context& ctx, task::Executor& ex, limiter::RateLimiter& limiter, schema::Measurement& m,
                   PassState& pass, std::atomic<bool>& processed);
  // Whether the measurement goes on to its metadata, and the step's error.
  std::pair<bool, Error> processMeasurementValidation(const Context& ctx, task::Executor& ex,
                                                      schema::Measurement& m, PassState& pass);
  Error processMeasurementMetadataSync(const Context& ctx, task::Executor& ex, schema::Measurement& m);
  Result<std::vector<schema::Sequence>> getSequencesNeedingSync(const Context& ctx, task::Executor& ex,
                                                                schema::Measurement& m);
  Error processMeasurementCompleteSync(const Context& ctx, task::Executor& ex, schema::Measurement& m,
                                       bool uploaded_this_time);

  // The chunk upload of one sequence.
  Error processChunksSync(const Context& ctx, task::Executor& ex, limiter::RateLimiter& limiter,
                          schema::Measurement& m, const schema::Sequence& s);
  // The chunks uploaded in batches that went up, and the last error met.
  std::pair<int64_t, Error> executePipeline(const Context& ctx, const std::vector<chunksJob>& jobs,
                                            limiter::RateLimiter& limiter, const PrepareOp& prepare,
                                            const UploadOp& upload);

  std::unique_ptr<TaskManager> taskManager;
  std::unique_ptr<Vacuumer> vacuumer;
  // Measurements whose "ended while still collecting" line was logged.
  std::mutex incomplete_mu_;                    // guards incompleteLogged
  std::unordered_set<Uuid> incompleteLogged;  // guarded by incomplete_mu_
  // Measurements given up, in the order they failed.
  mutable std::mutex given_up_mu_;              // guards givenUp and givenUpIds
  std::vector<std::pair<Uuid, Error>> givenUp;  // guarded by given_up_mu_
  std::unordered_set<Uuid> givenUpIds;          // the UUIDs of givenUp; guarded by given_up_mu_
  // New run parameters; null once found closed. Touched by Run's task only.
  std::shared_ptr<Channel<format::AgentConfigDeferredUpload>> parameterUpdates;
  const bool forceLegacyUpload;
  const int64_t forceRequestSize;
  const uint64_t uploadConcurrency;
  const bool uploadEvenIfSuspended;
  const bool uploadEvenIfPendingExport;
  const bool dataOnly;
  const std::function<bool()> isBulkRequest;  // never empty
  const Duration cycle_pause_;
  const Duration error_pause_;
  // Of the current run parameters; written by the cycle loop, read by workers.
  std::atomic<bool> autoUpload{false};
  std::atomic<int64_t> uploadRequestSize{0};
  std::atomic<int64_t> uploadBulkRequestSize{0};
  std::atomic<bool> idle{false};
  std::shared_ptr<ConcurrencyController> concurrencyController;
  std::shared_ptr<StateReporter> reporter;
  // Ended by Halt, from any worker; its own lock.
  Context failed_ = Context::Background();
  CancelCauseFunc fail_;
};

// Makes the engine of one store. It borrows the store and the client
// settings; `parameter_updates` may be null.
std::unique_ptr<Uploader> NewUploader(std::shared_ptr<model::Database> db, corvane::Config client_config,
                                      std::shared_ptr<Channel<format::AgentConfigDeferredUpload>> parameter_updates,
                                      Config config);

}  // namespace vantrel::uploader

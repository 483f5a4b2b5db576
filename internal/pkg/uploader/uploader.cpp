/*
 * Drives the upload in repeated cycles. Each cycle takes the newest run parameters, opens the
 * client pool, starts the pass loop and waits for whichever comes first: the pipeline's result,
 * new parameters or a word from the size monitor. It then cancels and joins the pass loop, pauses,
 * cleans up the store if asked to and closes the pool. An error that no cycle mends ends failed_,
 * which cancels the running pass and keeps Run from starting another cycle, while data failures of
 * one measurement are only recorded for the caller.
 */
#include "internal/pkg/uploader/uploader.h"

#include <stop_token>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "internal/pkg/uploader/concurrency_controller.h"
#include "internal/pkg/uploader/cycle_events.h"
#include "internal/pkg/uploader/limiter/preset_rate_limiter.h"
#include "internal/pkg/uploader/run_parameters.h"
#include "internal/pkg/uploader/short_uuid.h"
#include "internal/pkg/uploader/state_reporter.h"
#include "internal/pkg/uploader/task/store_failure.h"
#include "internal/pkg/uploader/task_manager.h"
#include "internal/pkg/uploader/vacuumer.h"
#include "pkg/corvane/command/failure.h"
#include "pkg/log/log.h"
#include "platform/defer.h"
#include "platform/go_text.h"

namespace vantrel::uploader {

const Error kErrAlreadyRunning = Error::New("already running");
const Error kErrNoOperation = Error::New("no operation");
const Error kErrNoProgress = Error::New("no progress");
const Error kErrNoChunk = Error::New("no chunk");
const Error kErrSkip = Error::New("skip");
const Error kErrOnHold = Error::New("on hold");
const Error kErrOnExport = Error::New("on export");

namespace {

std::string ConfigText(const Config& c) {
  // Doubled braces print as single ones. The callback has no text form, so only its presence is
  // shown.
  return fmt::format(
      "{{ConcurrencyScope:{} Downtime:{} DowntimeMaxBackoff:{} VacuumCompletedMeasurement:{} "
      "VacuumIncompleteMeasurement:{} VacuumTrashedMeasurement:{} VacuumRemovedMeasurement:{} "
      "VacuumBrokenMeasurement:{} ForceLegacyUpload:{} ForceRequestSize:{} UploadConcurrency:{} "
      "UploadEvenIfSuspended:{} UploadEvenIfPendingExport:{} InfoFilePath:{} InfoFileInterval:{} "
      "IsBulkRequest:{} DataOnly:{}}}",
      c.ConcurrencyScope, go_text::FormatDuration(c.Downtime), go_text::FormatDuration(c.DowntimeMaxBackoff),
      c.VacuumCompletedMeasurement, c.VacuumIncompleteMeasurement, c.VacuumTrashedMeasurement,
      c.VacuumRemovedMeasurement, c.VacuumBrokenMeasurement, c.ForceLegacyUpload, c.ForceRequestSize,
      c.UploadConcurrency, c.UploadEvenIfSuspended, c.UploadEvenIfPendingExport, c.InfoFilePath,
      go_text::FormatDuration(c.InfoFileInterval), c.IsBulkRequest ? "func" : "<nil>", c.DataOnly);
}

std::unordered_set<schema::Validation> VacuumValidations(const Config& c) {
  std::unordered_set<schema::Validation> set;
  if (c.VacuumTrashedMeasurement) set.insert(schema::kValidationTrashed);
  if (c.VacuumRemovedMeasurement) set.insert(schema::kValidationRemoved);
  if (c.VacuumBrokenMeasurement) set.insert(schema::kValidationBroken);
  return set;
}

std::shared_ptr<StateReporter> NewReporter(const Config& c) {
  auto reporter = std::make_shared<StateReporter>();
  reporter->Path = c.InfoFilePath;
  reporter->UpdateInterval = c.InfoFileInterval;
  return reporter;
}

bool IsCleanupEvent(const CycleEvents::Event& ev) {
  return ev.kind == CycleEvents::Kind::kCleanup || ev.kind == CycleEvents::Kind::kMonitorClosed;
}

// Takes an event of a cycle wait other than the pipeline result: new run
// parameters, the parameter queue found closed (it is forgotten), or the
// size monitor's clean-up request or closing. `when` ends the reason in the
// trace line. True when a clean-up was requested.
bool TakeCycleEvent(CycleEvents::Event& ev, std::string_view when, format::AgentConfigDeferredUpload& params,
                    std::shared_ptr<Channel<format::AgentConfigDeferredUpload>>& parameter_updates) {
  switch (ev.kind) {
    case CycleEvents::Kind::kParameters:
      params = std::move(ev.parameters);
      log::T("uploader pipeline cancelled because of parameter update", when, ": ", ParametersText(params));
      return false;
    case CycleEvents::Kind::kParametersClosed:
      parameter_updates.reset();
      return false;
    case CycleEvents::Kind::kCleanup:
    case CycleEvents::Kind::kMonitorClosed:
      log::T("uploader pipeline cancelled because of vacuum request", when);
      // A closed monitor ends the wait just as a request does, but asks for no clean-up.
      return ev.kind == CycleEvents::Kind::kCleanup;
    case CycleEvents::Kind::kResult:
      break;
  }
  return false;
}

}  // namespace

std::unique_ptr<Uploader> NewUploader(std::shared_ptr<model::Database> db, corvane::Config client_config,
                                      std::shared_ptr<Channel<format::AgentConfigDeferredUpload>> parameter_updates,
                                      Config config) {
  return std::unique_ptr<Uploader>(
      new Uploader(std::move(db), std::move(client_config), std::move(parameter_updates), std::move(config)));
}

// An absent bulk callback is replaced by one that returns false, so isBulkRequest can be called
// without a check.
Uploader::Uploader(std::shared_ptr<model::Database> db, corvane::Config client_config,
                   std::shared_ptr<Channel<format::AgentConfigDeferredUpload>> parameter_updates, Config config)
    : parameterUpdates(std::move(parameter_updates)),
      forceLegacyUpload(config.ForceLegacyUpload),
      forceRequestSize(config.ForceRequestSize),
      uploadConcurrency(config.UploadConcurrency),
      uploadEvenIfSuspended(config.UploadEvenIfSuspended),
      uploadEvenIfPendingExport(config.UploadEvenIfPendingExport),
      dataOnly(config.DataOnly),
      isBulkRequest(config.IsBulkRequest ? config.IsBulkRequest : [] { return false; }),
      cycle_pause_(config.cycle_pause),
      error_pause_(config.error_pause) {
  log::D("uploader configuration: ", ConfigText(config));
  // Made before the task manager, which passes it to the executors as their state emitter.
  reporter = NewReporter(config);
  taskManager = std::make_unique<TaskManager>(db, std::move(client_config), config.Downtime, config.DowntimeMaxBackoff,
                                              reporter, config.DataOnly);
  vacuumer = std::make_unique<Vacuumer>(Vacuumer{.DB = db,
                                                 .VacuumMeasurementCompleted = config.VacuumCompletedMeasurement,
                                                 .VacuumMeasurementIncomplete = config.VacuumIncompleteMeasurement,
                                                 .VacuumMeasurementValidations = VacuumValidations(config)});
  concurrencyController = NewConcurrencyController(config.ConcurrencyScope);
  // Rooted in the background context, so neither the end of Run's context nor the end of a cycle
  // ends it. Once ended through fail_, it stays ended for the engine's life.
  std::tie(failed_, fail_) = WithCancelCause(Context::Background());
}

Uploader::~Uploader() = default;

Error Uploader::Run(const Context& ctx, format::AgentConfigDeferredUpload params) {
  log::I("uploader starting with parallel pipeline architecture");
  if (!concurrencyController->TryStart()) return kErrAlreadyRunning;
  // Set up only after TryStart succeeded, since a refused run must not release a guard that
  // another run holds. Deferred calls run in reverse order, so the guard is released last, after
  // the limiter and the reporter have stopped.
  auto release_guard = Defer([&] { concurrencyController->Stop(); });

  // The info file is not essential: a reporter that fails to start is logged and the upload goes
  // on.
  if (Error err = reporter->Start()) log::W("uploader state reporter start error: ", err);
  auto stop_reporter = Defer([&] { reporter->Stop(); });

  limiter::PresetRateLimiter limiter;
  limiter.Start(ctx, RateParameterOf(params));
  auto stop_limiter = Defer([&] { limiter.Stop(); });

  for (;;) {
    if (std::optional<Error> end = RunCycle(ctx, params, limiter)) return *end;
    // Run does not return by itself here. It waits, still holding the guard, until the caller has
    // noticed Failed() and ended the context.
    if (failed_.Done()) {
      // Another cycle would meet the same error: the caller ends the run.
      ctx.Wait();
      log::I("uploader cycle end with error: ", ctx.Err());
      return ctx.Err();
    }
  }
}

// A marked store error takes precedence. Otherwise an error classified as a refusal is wrapped
// together with the server's URL. Later calls with such errors still return true, so each caller
// stops its own work; the Done check only limits the logging.
bool Uploader::Halt(const Error& err) {
  Error cause = task::FindStoreFailure(err);
  if (!cause && command::Classify(err) == command::Failure::kRefused) {
    cause = command::RefusedConnection(taskManager->ClientConfig.URL, err);
  }
  if (!cause) return false;
  if (!failed_.Done()) log::W("uploader stopping: ", cause);
  fail_(cause);
  return true;
}

bool Uploader::GiveUp(const schema::Measurement& m, const Error& err) {
  Error cause = task::FindMeasurementFailure(err);
  if (!cause) return false;
  {
    std::lock_guard lock(given_up_mu_);
    // Testing and recording happen under one lock, so two workers that fail on the same
    // measurement leave one entry and one log line. A repeat still returns true, because the
    // measurement is given up either way.
    if (!givenUpIds.insert(m.UUID).second) return true;
    givenUp.emplace_back(m.UUID, cause);
  }
  log::W("uploader giving up measurement ", QuotedShort8(m.UUID), ": ", cause);
  return true;
}

bool Uploader::GivenUp(const Uuid& measurement) const {
  std::lock_guard lock(given_up_mu_);
  return givenUpIds.contains(measurement);
}

std::vector<std::pair<Uuid, Error>> Uploader::MeasurementFailures() const {
  std::lock_guard lock(given_up_mu_);
  return givenUp;
}

std::optional<Error> Uploader::RunCycle(const Context& ctx, format::AgentConfigDeferredUpload& params,
                                        limiter::RateLimiter& limiter) {
  // Drains the queue so that only the newest record counts: with three waiting, the third is used.
  if (parameterUpdates) {
    while (auto record = parameterUpdates->TryRecv()) params = std::move(*record);
  }
  log::D("uploader cycle start with parameter: ", ParametersText(params));
  // Stored before the pass loop starts, so its workers read this cycle's values. Parameters that
  // arrive later in the cycle reach these fields when the next one starts.
  autoUpload.store(params.AutoUpload);
  uploadRequestSize.store(params.UploadRequestSize);
  uploadBulkRequestSize.store(params.UploadBulkRequestSize);

  if (Error err = taskManager->OpenClients(ctx, uploadConcurrency)) {
    (void)taskManager->CloseClients();  // the pool has closed its clients already; forget it
    return Errorf("uploader failed to open corvane client pool: {}", err);
  }
  limiter.Update(RateParameterOf(params));
  // The pool's version inquiry belongs to no task: its refusal halts here.
  const Context refused = taskManager->ClientsRefused();
  // A refusal that has already happened runs the callback at once, inside this constructor. The
  // callback's destructor waits for a call still running on another thread, so that call does not
  // outlast the cycle.
  std::stop_callback halt_on_refusal(refused.Token(), [this, refused] { Halt(refused.Cause()); });

  auto [cycle_ctx, cancel_cycle] = WithCancel(ctx);
  auto cancel_cycle_at_end = Defer([cancel = cancel_cycle] { cancel(); });
  std::unique_ptr<DBSizeChecker> checker =
      vacuumer->NewDBSizeChecker(params.LimitDataStorage, params.AutoDeleteThresholdBytes());
  std::shared_ptr<Channel<VacuumRequest>> monitor = checker->StartMonitor(cycle_ctx);
  // Cleared only once the pool is open; a cycle that cannot open its pool leaves the flag as it
  // was.
  idle.store(false);

  // A child of the cycle's context: cancelling it stops the passes, while the size monitor and the
  // event forwarders keep running through the pause.
  auto [pipeline_ctx, cancel_pipeline] = WithCancel(cycle_ctx);
  // A halt stops the pass at its next wait: nothing more is sent.
  std::stop_callback halt_pipeline(failed_.Token(), [cancel = cancel_pipeline] { cancel(); });
  CycleEvents events(cycle_ctx, parameterUpdates, monitor);
  // Declared after events, to which the loop reports, so that on an early exit the thread is
  // joined before events is destroyed.
  std::jthread pass_loop = runPipelineCycle(pipeline_ctx, limiter, events);

  bool listen_cleanup = true;
  bool cleanup_requested = false;
  // Stays zero when parameters or the monitor cut the pass short, so the next cycle follows
  // without delay.
  Duration pause{0};
  // Waits of the cycle end early when Run's context ends; the pass loop
  // then ends soon after, and the pause below sees the end.
  std::optional<CycleEvents::Event> ev =
      events.Wait(ctx, {.result = true, .parameters = true, .cleanup = true}, std::nullopt);
  if (ev && ev->kind == CycleEvents::Kind::kResult) {
    pause = applyPipelineResult(ev->result);
  } else if (ev) {
    cleanup_requested = TakeCycleEvent(*ev, "", params, parameterUpdates);
    // The monitor has spoken (or closed): not listened to again this cycle.
    listen_cleanup = !IsCleanupEvent(*ev);
  }

  // Needed on every path, also after a result. Once the join returns, no worker holds a client or
  // reads the store, so the clean-up and the closing of the pool below do not collide with an
  // upload.
  cancel_pipeline();
  pass_loop.join();
  // The pass loop may have reported a result after another event had ended the wait. It is taken
  // here so that a real error still reaches the log; the two ordinary outcomes are dropped.
  if (std::optional<Error> left = events.TakeResult()) {
    if (!left->SameAs(kErrNoOperation) && !left->SameAs(kErrNoProgress)) {
      log::W("uploader pipeline error after cancel: ", *left);
    }
  }

  Error ended;
  std::optional<CycleEvents::Event> pause_ev;
  if (!ctx.Done()) {
    // No result is awaited, since the pass loop has ended. Parameters or a clean-up request
    // shorten the pause.
    pause_ev = events.Wait(ctx, {.result = false, .parameters = parameterUpdates != nullptr, .cleanup = listen_cleanup},
                           Clock::now() + pause);
  }
  // No event means either that the pause ran out or that the context ended; only the second ends
  // Run.
  if (!pause_ev && ctx.Done()) {
    log::T("uploader pipeline cancelled because of context cancellation after pipeline completion");
    if (Error err = taskManager->CloseClients()) log::W("uploader ignore corvane client pool close failure: ", err);
    ended = ctx.Err();
  } else if (pause_ev) {
    // The call stands left of the || on purpose: with cleanup_requested first, a request already
    // noted would skip it, and new parameters carried by this event would be lost.
    cleanup_requested =
        TakeCycleEvent(*pause_ev, " after pipeline completion", params, parameterUpdates) || cleanup_requested;
  }

  cancel_cycle();
  // Parameters that Stop still hands back are kept for the next cycle; they would otherwise be
  // lost.
  if (std::optional<format::AgentConfigDeferredUpload> last = events.Stop()) params = std::move(*last);

  if (ended) {
    log::I("uploader cycle end with error: ", ended);
    return ended;
  }
  if (cleanup_requested) {
    // The request alone deletes nothing: the size is checked anew. A failed check or clean-up is
    // logged, and the cycle still ends normally.
    Result<bool> too_large = checker->Check(ctx);
    if (!too_large) {
      log::W("uploader database cleanup check error: ", too_large.error());
    } else if (*too_large) {
      if (Error err = vacuumer->VacuumForSize(ctx, params.AutoDeleteThresholdBytes())) {
        log::W("uploader database cleanup error: ", err);
      } else {
        log::I("uploader database cleanup completed");
      }
    }
  }
  // A failure here does not end Run, as the next cycle's OpenClients stores a new pool in any
  // case.
  if (Error err = taskManager->CloseClients()) log::W("uploader ignore corvane client pool close failure: ", err);
  log::D("uploader cycle end");
  return std::nullopt;
}

// Only "no operation" sets the idle flag. "No progress" gets the same pause but leaves the flag
// clear, because failed stages may have left work behind. With the default settings both wait 3 s,
// and any other error waits 200 ms.
Duration Uploader::applyPipelineResult(const Error& result) {
  if (result.SameAs(kErrNoOperation)) {
    idle.store(true);
    log::T("uploader pipeline completed with no operation");
    return cycle_pause_;
  }
  if (result.SameAs(kErrNoProgress)) {
    log::T("uploader pipeline completed without progress because of stage failures");
    return cycle_pause_;
  }
  log::W("uploader pipeline error: ", result);
  return error_pause_;
}

}  // namespace vantrel::uploader

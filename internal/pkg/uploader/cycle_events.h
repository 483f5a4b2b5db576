// What one upload cycle waits for, gathered in one place: the pass loop's
// result, new run parameters from the caller's queue, and the size monitor's
// clean-up request. Each source is forwarded by a task of its own into one
// state with one condition variable, so the cycle can wait for the first of
// them (and a deadline, and its context) with a single predicate.
//
//   CycleEvents events(cycle_ctx, parameter_updates, monitor_queue);
//   ... pass loop: events.SetResult(err) ...
//   auto ev = events.Wait(ctx, {.result = true, .parameters = true, .cleanup = true}, std::nullopt);
//   events.Stop();   // after the cycle context was cancelled
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "internal/pkg/format/agent_config_deferred_upload.h"
#include "internal/pkg/uploader/db_size_checker.h"
#include "platform/channel.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::uploader {

class CycleEvents {
 public:
  enum class Kind {
    kResult,            // the pass loop's one result
    kParameters,        // a run-parameter record
    kParametersClosed,  // the parameter queue was found closed
    kCleanup,           // the size monitor asks for a clean-up
    kMonitorClosed,     // the monitor's queue closed without a request
  };
  struct Event {
    Kind kind = Kind::kResult;
    Error result;                                 // kResult
    format::AgentConfigDeferredUpload parameters;  // kParameters
  };
  // Which sources a wait listens to.
  struct Sources {
    bool result = false;
    bool parameters = false;
    bool cleanup = false;
  };

  // Starts forwarding `parameters` and `monitor` (either may be null) until
  // `ctx` ends.
  CycleEvents(const Context& ctx, std::shared_ptr<Channel<format::AgentConfigDeferredUpload>> parameters,
              std::shared_ptr<Channel<VacuumRequest>> monitor);
  ~CycleEvents();  // Stop
  CycleEvents(const CycleEvents&) = delete;
  CycleEvents& operator=(const CycleEvents&) = delete;

  // The pass loop's result; called once.
  void SetResult(Error result);

  // The first event of the listened sources, taken; none when `ctx` ended or
  // `deadline` passed first. A result is taken only once; parameter records
  // come in the order they arrived.
  std::optional<Event> Wait(const Context& ctx, Sources sources, std::optional<Clock::time_point> deadline);
  // The result if it is set and not yet taken.
  std::optional<Error> TakeResult();

  // Waits for the forwarders to end (their context must have ended) and
  // returns the last parameter record that arrived and was never taken.
  std::optional<format::AgentConfigDeferredUpload> Stop();

 private:
  std::optional<Event> TakeLocked(Sources sources);  // mu_ held

  std::mutex mu_;  // guards everything below
  std::condition_variable_any cv_;
  std::optional<Error> result_;
  bool result_taken_ = false;
  std::deque<Event> parameter_events_;  // kParameters and kParametersClosed, in arrival order
  std::optional<Event> cleanup_event_;  // kCleanup or kMonitorClosed; at most one
  std::jthread parameter_forwarder_;
  std::jthread monitor_forwarder_;
};

}  // namespace vantrel::uploader

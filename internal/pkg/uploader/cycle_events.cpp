/*
 * Merges two channels and a directly set result into one lock-guarded state that a waiter can
 * watch. Each forwarding thread blocks in Recv without the lock, then stores what it got under the
 * lock and notifies; SetResult stores and notifies in the same way. Wait and TakeResult consume
 * from that state and share result_taken_, so the result leaves through just one of them. The
 * threads end when their context ends or their channel closes, and Stop, which the destructor also
 * runs, blocks until then.
 */
#include "internal/pkg/uploader/cycle_events.h"

#include <utility>

namespace vantrel::uploader {

CycleEvents::CycleEvents(const Context& ctx,
                         std::shared_ptr<Channel<format::AgentConfigDeferredUpload>> parameters,
                         std::shared_ptr<Channel<VacuumRequest>> monitor) {
  if (parameters) {
    parameter_forwarder_ = std::jthread([this, ctx, parameters] {
      for (;;) {
        auto record = parameters->Recv(ctx);
        std::lock_guard lock(mu_);
        if (record) {
          parameter_events_.push_back({.kind = Kind::kParameters, .result = {}, .parameters = std::move(*record)});
          cv_.notify_all();
          continue;
        }
        if (Is(record.error(), kErrChannelClosed)) {
          parameter_events_.push_back({.kind = Kind::kParametersClosed, .result = {}, .parameters = {}});
          cv_.notify_all();
        }
        // A closed queue has left an event behind by now; an ended context leaves none.
        return;
      }
    });
  }
  if (monitor) {
    monitor_forwarder_ = std::jthread([this, ctx, monitor] {
      // A single receive is enough, since either outcome fills the one cleanup_event_ slot.
      auto request = monitor->Recv(ctx);
      std::lock_guard lock(mu_);
      if (request) {
        cleanup_event_ = Event{.kind = Kind::kCleanup, .result = {}, .parameters = {}};
      } else if (Is(request.error(), kErrChannelClosed)) {
        cleanup_event_ = Event{.kind = Kind::kMonitorClosed, .result = {}, .parameters = {}};
      } else {
        return;  // the cycle ended first
      }
      cv_.notify_all();
    });
  }
}

CycleEvents::~CycleEvents() { Stop(); }

void CycleEvents::SetResult(Error result) {
  std::lock_guard lock(mu_);
  result_ = std::move(result);
  cv_.notify_all();
}

std::optional<CycleEvents::Event> CycleEvents::TakeLocked(Sources sources) {
  // The order of the checks is the priority: with a result and a record both pending, the first
  // Wait returns the result and the next one the record.
  if (sources.result && result_ && !result_taken_) {
    result_taken_ = true;
    return Event{.kind = Kind::kResult, .result = *result_, .parameters = {}};
  }
  if (sources.parameters && !parameter_events_.empty()) {
    Event ev = std::move(parameter_events_.front());
    parameter_events_.pop_front();
    return ev;
  }
  if (sources.cleanup && cleanup_event_) {
    Event ev = std::move(*cleanup_event_);
    cleanup_event_.reset();
    return ev;
  }
  return std::nullopt;
}

std::optional<CycleEvents::Event> CycleEvents::Wait(const Context& ctx, Sources sources,
                                                    std::optional<Clock::time_point> deadline) {
  std::unique_lock lock(mu_);
  std::optional<Event> ev;
  auto ready = [&] {
    // Testing also takes the event, under the lock. The wait tests once more after a stop or
    // timeout, so an event already pending is returned even then.
    ev = TakeLocked(sources);
    return ev.has_value();
  };
  std::stop_token token = ctx.Token();
  if (deadline) {
    cv_.wait_until(lock, token, *deadline, ready);
  } else {
    cv_.wait(lock, token, ready);
  }
  return ev;
}

std::optional<Error> CycleEvents::TakeResult() {
  std::lock_guard lock(mu_);
  if (!result_ || result_taken_) return std::nullopt;
  result_taken_ = true;
  return *result_;
}

std::optional<format::AgentConfigDeferredUpload> CycleEvents::Stop() {
  // Join before locking: a forwarder needs mu_ to store its last record, so holding it here would
  // deadlock.
  if (parameter_forwarder_.joinable()) parameter_forwarder_.join();
  if (monitor_forwarder_.joinable()) monitor_forwarder_.join();
  std::lock_guard lock(mu_);
  std::optional<format::AgentConfigDeferredUpload> last;
  for (Event& ev : parameter_events_) {
    // Later records replace earlier ones: with A then B untaken, B is returned.
    if (ev.kind == Kind::kParameters) last = std::move(ev.parameters);
  }
  parameter_events_.clear();
  return last;
}

}  // namespace vantrel::uploader

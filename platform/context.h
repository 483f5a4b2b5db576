// Cancellation contexts: a tree of shared states that can be cancelled (with
// a cause) or that expire at a deadline. Cancelling a context cancels all of
// its children. Every blocking wait in the tool takes a Context and returns
// once it ends.
//
//   auto [ctx, cancel] = WithCancel(parent);
//   if (!SleepFor(ctx, 3s)) return ctx.Err();   // ended early
//
// Contexts are cheap to copy; all copies share one state. Thread-safe.
#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/error.h"

namespace vantrel {

using Clock = std::chrono::steady_clock;

class Context {
 public:
  // The root context: never cancelled, no deadline.
  static Context Background();

  // Null while the context is live; kErrCanceled or kErrDeadlineExceeded
  // once it has ended.
  Error Err() const;
  // The cause given to the cancel function, or Err() when none was given.
  Error Cause() const;
  bool Done() const { return static_cast<bool>(Err()); }
  std::optional<Clock::time_point> Deadline() const;

  // A token that is stopped once the context ends: use it with
  // std::condition_variable_any::wait(lock, token, predicate) or
  // std::stop_callback.
  std::stop_token Token() const;

  // Blocks until the context ends.
  void Wait() const;

  // The value that WithValue stored under `key` in this context or the
  // nearest ancestor that has one (context.Value), or null.
  const std::any* Value(const void* key) const;

  struct State;  // defined in context.cpp only

 private:
  friend struct ContextAccess;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

// Ends a context; calling it again does nothing. Safe to call from any thread.
using CancelFunc = std::function<void()>;
using CancelCauseFunc = std::function<void(Error cause)>;

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelCauseFunc> WithCancelCause(const Context& parent);
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout);
// A context that keeps nothing of the parent's cancellation (context.WithoutCancel):
// used for store writes that must finish once a server has confirmed them.
// The parent's values stay visible.
Context WithoutCancel(const Context& parent);
// A child that ends with the parent and carries `value` under `key`
// (context.WithValue). Keys are compared by address, so every package keys
// its values with objects of its own and no two packages can collide.
Context WithValue(const Context& parent, const void* key, std::any value);

// Sleeps for `d` unless the context ends first. True when the full time
// passed, false when the context ended.
bool SleepFor(const Context& ctx, Clock::duration d);

// Waits on `cv` until `pred()` holds or the context ends; returns pred().
template <class Lock, class Pred>
bool WaitUntil(const Context& ctx, std::condition_variable_any& cv, Lock& lock, Pred pred) {
  std::stop_token tok = ctx.Token();
  return cv.wait(lock, tok, pred);
}

}  // namespace vantrel

/*
 * Implements contexts that end by a cancel call, a deadline or the end of their parent, and that
 * can carry a value. Each context wraps a shared state; a new child hangs a stop callback on its
 * parent, so an ending runs down the tree in the cancelling thread. One background thread watches
 * the deadlines, while asking for the error also checks the clock directly. Values are found by
 * walking up the parent chain.
 */
#include "platform/context.h"

#include <map>
#include <thread>

namespace vantrel {

struct Context::State {
  // Without a stop state this source cannot be stopped, which keeps the background root and
  // WithoutCancel contexts open; NewChild puts in a real one.
  std::stop_source source{std::nostopstate};
  mutable std::mutex mu;  // guards err and cause
  Error err;
  Error cause;
  std::optional<Clock::time_point> deadline;
  std::shared_ptr<State> parent;
  // Declared after mu, err and parent so that it is destroyed before them: removing the callback
  // waits for a run in another thread, which still uses raw pointers to both states.
  std::unique_ptr<std::stop_callback<std::function<void()>>> link;  // parent -> this
  const void* value_key = nullptr;                                  // set by WithValue only; both fixed at creation
  std::any value;

  // The first call wins; later ones leave error and cause untouched. With no cause given, the
  // error doubles as the cause.
  void Cancel(Error e, Error c) {
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = std::move(e);
      cause = c ? std::move(c) : err;
    }
    // Runs the children's callbacks in this thread, and they lock mu through Ended, so err must be
    // stored and the lock released by now.
    source.request_stop();
  }

  std::pair<Error, Error> Ended() const {
    std::lock_guard lock(mu);
    return {err, cause};
  }
};

struct ContextAccess {
  static const std::shared_ptr<Context::State>& StateOf(const Context& c) { return c.state_; }
  static Context Make(std::shared_ptr<Context::State> s) { return Context(std::move(s)); }
};

namespace {

// Cancels contexts whose deadline has come. One thread for the process,
// started on first use and joined at exit.
class DeadlineTimer {
 public:
  static DeadlineTimer& Instance() {
    static DeadlineTimer timer;
    return timer;
  }

  void Add(Clock::time_point when, std::weak_ptr<Context::State> state) {
    {
      std::lock_guard lock(mu_);
      // Held weakly, so a pending deadline does not keep a dropped context alive.
      pending_.emplace(when, std::move(state));
    }
    cv_.notify_one();
  }

  ~DeadlineTimer() {
    thread_.request_stop();
    cv_.notify_one();
  }

 private:
  DeadlineTimer() : thread_([this](std::stop_token st) { Loop(st); }) {}

  void Loop(std::stop_token st) {
    std::unique_lock lock(mu_);
    while (!st.stop_requested()) {
      if (pending_.empty()) {
        cv_.wait(lock, st, [&] { return !pending_.empty(); });
        continue;
      }
      auto first = pending_.begin();
      if (first->first > Clock::now()) {
        Clock::time_point when = first->first;
        // Wakes early for a nearer deadline: while waiting for second 10, an entry added for
        // second 3 ends the wait and the loop starts over with it.
        cv_.wait_until(lock, st, when, [&] { return !pending_.empty() && pending_.begin()->first < when; });
        continue;
      }
      std::weak_ptr<Context::State> weak = std::move(first->second);
      pending_.erase(first);
      // Cancel runs stop callbacks, and one that creates a context with a deadline would call Add,
      // which needs mu_.
      lock.unlock();
      if (auto s = weak.lock()) s->Cancel(kErrDeadlineExceeded, {});
      lock.lock();
    }
  }

  std::mutex mu_;  // guards pending_
  std::condition_variable_any cv_;
  std::multimap<Clock::time_point, std::weak_ptr<Context::State>> pending_;
  // Declared last: the thread starts once the members above exist and is joined before they are
  // destroyed.
  std::jthread thread_;
};

std::shared_ptr<Context::State> NewChild(const Context& parent, std::optional<Clock::time_point> deadline) {
  const auto& p = ContextAccess::StateOf(parent);
  auto s = std::make_shared<Context::State>();
  s->source = std::stop_source();
  s->parent = p;
  s->deadline = p->deadline;
  // A child can only shorten the inherited deadline: with 10 s inherited, asking for 20 s keeps 10
  // s, asking for 5 s gives 5 s.
  if (deadline && (!s->deadline || *deadline < *s->deadline)) s->deadline = deadline;
  if (p->source.stop_possible()) {
    Context::State* raw = s.get();
    Context::State* par = p.get();
    // If the parent has already stopped, the callback runs inside this constructor, so the child
    // starts out ended with the parent's error and cause.
    s->link = std::make_unique<std::stop_callback<std::function<void()>>>(p->source.get_token(),
                                                                          std::function<void()>([raw, par] {
                                                                            auto [e, c] = par->Ended();
                                                                            raw->Cancel(e ? e : kErrCanceled, c);
                                                                          }));
  }
  // A deadline taken over from the parent needs no timer entry, as the parent's end arrives
  // through the link.
  if (deadline && s->deadline == deadline) {
    if (*deadline <= Clock::now()) {
      s->Cancel(kErrDeadlineExceeded, {});
    } else {
      DeadlineTimer::Instance().Add(*deadline, s);
    }
  }
  return s;
}

}  // namespace

Context Context::Background() {
  static const std::shared_ptr<State> root = std::make_shared<State>();
  return Context(root);
}

Error Context::Err() const {
  auto [e, c] = state_->Ended();
  // The timer thread may lag behind the clock, so an expired deadline is recorded here by the
  // caller.
  if (!e && state_->deadline && *state_->deadline <= Clock::now()) {
    state_->Cancel(kErrDeadlineExceeded, {});
    // Read back because another thread may have recorded a different ending first.
    return state_->Ended().first;
  }
  return e;
}

Error Context::Cause() const {
  (void)Err();  // marks an expired deadline as the end, so its cause is set
  return state_->Ended().second;
}

std::optional<Clock::time_point> Context::Deadline() const { return state_->deadline; }

std::stop_token Context::Token() const { return state_->source.get_token(); }

// Blocks for good on a context that cannot be stopped, such as the background one.
void Context::Wait() const {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait(lock, Token(), [] { return false; });
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto s = NewChild(parent, std::nullopt);
  // The cancel function does not own the state; calling it after the context is gone does nothing.
  std::weak_ptr<Context::State> weak = s;
  return {ContextAccess::Make(s), [weak] {
            if (auto st = weak.lock()) st->Cancel(kErrCanceled, {});
          }};
}

std::pair<Context, CancelCauseFunc> WithCancelCause(const Context& parent) {
  auto s = NewChild(parent, std::nullopt);
  std::weak_ptr<Context::State> weak = s;
  return {ContextAccess::Make(s), [weak](Error cause) {
            if (auto st = weak.lock()) st->Cancel(kErrCanceled, std::move(cause));
          }};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto s = NewChild(parent, deadline);
  std::weak_ptr<Context::State> weak = s;
  return {ContextAccess::Make(s), [weak] {
            if (auto st = weak.lock()) st->Cancel(kErrCanceled, {});
          }};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

Context WithoutCancel(const Context& parent) {
  auto s = std::make_shared<Context::State>();
  s->parent = ContextAccess::StateOf(parent);  // for values only: no link, no deadline
  return ContextAccess::Make(std::move(s));
}

Context WithValue(const Context& parent, const void* key, std::any value) {
  auto s = NewChild(parent, std::nullopt);
  s->value_key = key;
  s->value = std::move(value);
  return ContextAccess::Make(std::move(s));
}

const std::any* Context::Value(const void* key) const {
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    // States without a value have a null key, so a null key must match nothing. The nearest value
    // hides those further up.
    if (s->value_key == key && key != nullptr) return &s->value;
  }
  return nullptr;
}

// True only when the full time has passed and the context is still open; a context that ends
// during the sleep cuts it short.
bool SleepFor(const Context& ctx, Clock::duration d) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  auto deadline = Clock::now() + d;
  std::stop_token tok = ctx.Token();
  cv.wait_until(lock, tok, deadline, [] { return false; });
  return !ctx.Err() && Clock::now() >= deadline;
}

}  // namespace vantrel

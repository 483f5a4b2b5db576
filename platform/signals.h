// Interrupt and terminate notification for the whole process. SIGINT and
// SIGTERM are blocked in every thread and taken by one watcher thread with
// sigwait, so no other thread is ever interrupted by them; SIGPIPE is
// ignored, so a closed pipe shows up as a write error.
//
//   int main() {
//     BlockTerminationSignals();   // first, before any thread starts
//     SignalWatcher watcher([&] { cancel(); });
//     ...
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vantrel {

// Blocks SIGINT and SIGTERM in the calling thread (threads started later
// inherit the mask) and ignores SIGPIPE. Call before the first thread starts.
void BlockTerminationSignals();

// Waits for SIGINT and SIGTERM in a thread of its own and calls `on_first`
// for the first one; every further one is taken and ignored. The destructor
// ends the thread.
class SignalWatcher {
 public:
  explicit SignalWatcher(std::function<void()> on_first);
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  ~SignalWatcher();

 private:
  void Loop();

  std::function<void()> on_first_;
  std::atomic<bool> stopping_{false};
  std::jthread thread_;
};

}  // namespace vantrel

#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

namespace vantrel {

namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void BlockTerminationSignals() {
  sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

SignalWatcher::SignalWatcher(std::function<void()> on_first) : on_first_(std::move(on_first)) {
  // The watcher inherits the mask; with the signals blocked here the wake-up
  // in the destructor can never end the process.
  sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::jthread([this] { Loop(); });
}

SignalWatcher::~SignalWatcher() {
  stopping_ = true;
  // Wakes the watcher's sigwait; the signal is blocked, so it only reaches
  // that wait.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void SignalWatcher::Loop() {
  sigset_t set = TerminationSignals();
  bool first = true;
  while (true) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (stopping_) return;
    if (first) {
      first = false;
      on_first_();
    }
  }
}

}  // namespace vantrel

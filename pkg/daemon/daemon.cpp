/*
 * Opens the resources on the caller's thread, then leaves the rest to one supervisor thread: it
 * runs the runnables, closes the resources, stores the joined errors and raises the done signal.
 * Stop cancels and waits for that sequence to end.
 */
#include "pkg/daemon/daemon.h"

#include "pkg/daemon/multi_error.h"

namespace vantrel::daemon {

Daemon::~Daemon() {
  if (supervisor_.joinable()) Stop();
}

Error Daemon::Start(const Context& ctx) {
  done_ = std::make_shared<Signal>();
  {
    std::lock_guard lock(mu_);
    runtime_error_ = {};
  }
  RunnerManager.ResetCancel();

  std::vector<Error> open_errs = ResourceManager.Open(ctx);
  if (!open_errs.empty()) {
    done_->Raise();
    return AsMultiError(std::move(open_errs));
  }
  supervisor_ = std::jthread([this, done = done_] {
    std::vector<Error> errs = RunnerManager.Run();
    for (Error& e : ResourceManager.Close()) errs.push_back(std::move(e));
    {
      std::lock_guard lock(mu_);
      runtime_error_ = AsMultiError(std::move(errs));
    }
    done->Raise();
  });
  return {};
}

void Daemon::Stop() {
  if (!supervisor_.joinable()) return;  // never started, or the start failed
  // The signal stays raised, so a Stop that overtakes the supervisor's wait is not lost.
  RunnerManager.Cancel();
  done_->Wait();
  supervisor_.join();
}

Error Daemon::RuntimeError() {
  std::lock_guard lock(mu_);
  return runtime_error_;
}

}  // namespace vantrel::daemon

// Runnables of the frame: tasks that run until their context ends. The
// manager runs each in a thread of its own until it is cancelled, then stops
// them from the last to the first.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"
#include "pkg/daemon/signal.h"

namespace vantrel::daemon {

class Runnable {
 public:
  virtual ~Runnable() = default;
  // Expected to return once `ctx` ends.
  virtual Error Run(const Context& ctx) = 0;
};

struct RunnableHolder {
  std::shared_ptr<daemon::Runnable> Runnable;
  std::string Name;  // used in log lines
  // A runnable that returns an error has its own context cancelled.
  bool ErrorExit = false;
  // Not consulted: runnables are always cancelled from the last to the first.
  bool CancelOrderFirst = false;
};

class RunnerManager {
 public:
  std::vector<RunnableHolder> Runners;

  // Runs every runnable until Cancel, then cancels and awaits them from the
  // last to the first; returns their errors in the order they arrived.
  std::vector<Error> Run();
  // Raises the cancel signal.
  void Cancel();
  // Arms a new cancel signal (at each start of the frame).
  void ResetCancel();

 private:
  std::shared_ptr<Signal> CancelSignal();

  std::mutex mu_;  // guards cancel_
  std::shared_ptr<Signal> cancel_ = std::make_shared<Signal>();
};

}  // namespace vantrel::daemon

// The frame for one unit of long-running work: named resources that are
// opened in parallel on Start and closed in parallel at the end, and named
// runnables that run, each in a thread of its own, until Stop.
//
//   Daemon d;
//   d.ResourceManager.Resources.push_back({store, "db", /*Opened=*/true});
//   d.ResourceManager.Resources.push_back({client, "api client"});
//   d.RunnerManager.Runners.push_back({engine, "uploader"});
//   if (Error err = d.Start(ctx)) return err;
//   ...
//   d.Stop();
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "pkg/daemon/resource.h"
#include "pkg/daemon/runner.h"
#include "pkg/daemon/signal.h"

namespace vantrel::daemon {

class Daemon {
 public:
  daemon::ResourceManager ResourceManager;
  daemon::RunnerManager RunnerManager;

  Daemon() = default;
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;
  // Stops a running frame first.
  ~Daemon();

  // Opens the resources with `ctx`, then starts the runnables; their
  // contexts do not derive from `ctx`. On an open failure every opened
  // resource is closed again, no runnable starts, and the joined errors are
  // returned. A frame is started at most once.
  Error Start(const Context& ctx);
  // Cancels the runnables from the last to the first, waiting for each,
  // closes the resources and returns once all of that has ended.
  void Stop();
  // The joined errors of the runnables and of the closing; read after Stop.
  Error RuntimeError();

 private:
  std::mutex mu_;  // guards runtime_error_
  Error runtime_error_;
  std::shared_ptr<Signal> done_ = std::make_shared<Signal>();
  std::jthread supervisor_;
};

}  // namespace vantrel::daemon

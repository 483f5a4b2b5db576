// The worker tasks of one pipeline stage. Finished workers are joined
// whenever a new one starts, so a stage over many measurements keeps only
// the few tasks alive that hold a pooled client, not one per measurement.
//
//   auto group = std::make_unique<WorkerGroup>();
//   group->Start([&] { ... });    // from the stage's task only
//   group->Wait();                 // joins every worker
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <thread>

namespace vantrel::uploader {

class WorkerGroup {
 public:
  WorkerGroup() = default;
  ~WorkerGroup() { Wait(); }
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  // Joins the workers that have finished, then starts `work` on a new task.
  void Start(std::function<void()> work);
  // Joins every worker.
  void Wait();

 private:
  struct worker {
    std::atomic<bool> finished{false};
    std::jthread task;
  };
  void reap();

  // Touched only by the task that calls Start and Wait (one at a time).
  std::list<worker> workers_;
};

}  // namespace vantrel::uploader

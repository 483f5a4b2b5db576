#include "internal/pkg/uploader/worker_group.h"

#include <utility>

namespace vantrel::uploader {

void WorkerGroup::Start(std::function<void()> work) {
  reap();
  worker& w = workers_.emplace_back();
  w.task = std::jthread([&finished = w.finished, work = std::move(work)] {
    work();
    finished.store(true, std::memory_order_release);
  });
}

void WorkerGroup::reap() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished.load(std::memory_order_acquire)) {
      it->task.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerGroup::Wait() {
  for (worker& w : workers_) {
    if (w.task.joinable()) w.task.join();
  }
  workers_.clear();
}

}  // namespace vantrel::uploader

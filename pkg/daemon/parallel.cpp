/*
 * Gives each holder a thread, gathers the failures under a lock and returns once all threads have
 * ended.
 */
#include "pkg/daemon/parallel.h"

#include <mutex>
#include <thread>

namespace vantrel::daemon {

std::vector<Error> DoParallel(std::vector<ResourceHolder>& holders,
                              const std::function<Error(ResourceHolder&)>& step) {
  std::mutex mu;  // guards errs
  std::vector<Error> errs;
  {
    // The inner scope destroys the threads, and so joins them, before errs is returned; no lock is
    // needed by then.
    std::vector<std::jthread> tasks;
    tasks.reserve(holders.size());
    for (ResourceHolder& holder : holders) {
      tasks.emplace_back([&, h = &holder] {
        if (Error err = step(*h)) {
          std::lock_guard lock(mu);
          errs.push_back(std::move(err));
        }
      });
    }
  }  // joins every task
  return errs;
}

}  // namespace vantrel::daemon

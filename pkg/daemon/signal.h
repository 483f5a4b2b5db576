// A one-shot signal: raised once, waited for by any number of threads.
#pragma once

#include <condition_variable>
#include <mutex>

namespace vantrel::daemon {

class Signal {
 public:
  // Raising again does nothing.
  void Raise() {
    {
      std::lock_guard lock(mu_);
      raised_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return raised_; });
  }
  bool Raised() {
    std::lock_guard lock(mu_);
    return raised_;
  }

 private:
  std::mutex mu_;  // guards raised_
  std::condition_variable cv_;
  bool raised_ = false;
};

}  // namespace vantrel::daemon

// Runs a function when the scope ends (Go's defer).
//
//   auto closer = Defer([&] { file.Close(); });
#pragma once

#include <utility>

namespace vantrel {

template <class F>
class [[nodiscard]] Deferred {
 public:
  explicit Deferred(F f) : f_(std::move(f)) {}
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;
  ~Deferred() {
    if (armed_) f_();
  }
  // Cancels the call.
  void Dismiss() { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

template <class F>
Deferred<F> Defer(F f) {
  return Deferred<F>(std::move(f));
}

}  // namespace vantrel

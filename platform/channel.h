// A bounded, closeable queue between threads (a Go channel). Send blocks
// while the queue is full, Recv while it is empty; both return once the
// given Context ends. Capacity 0 is a rendezvous: Send returns only when a
// receiver has taken the value. Receivers drain what is queued after Close.
//
//   Channel<int> ch(10);
//   if (Error err = ch.Send(ctx, 1)) ...         // ctx ended or channel closed
//   auto v = ch.Recv(ctx);                        // Result<int>
//   if (!v && Is(v.error(), kErrChannelClosed)) ... // closed and drained
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/context.h"
#include "platform/error.h"

namespace vantrel {

extern const Error kErrChannelClosed;  // "channel closed"

template <class T>
class Channel {
 public:
  explicit Channel(size_t capacity) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Queues `v`; an error when the context ended or the channel is closed.
  Error Send(const Context& ctx, T v) {
    std::unique_lock lock(mu_);
    if (!WaitUntil(ctx, cv_, lock, [&] { return closed_ || items_.size() < std::max<size_t>(capacity_, 1); })) {
      return ctx.Err() ? ctx.Err() : kErrCanceled;
    }
    if (closed_) return kErrChannelClosed;
    items_.push_back(std::move(v));
    uint64_t mine = ++sent_;
    cv_.notify_all();
    if (capacity_ == 0) {
      // Rendezvous: wait until a receiver has taken this value.
      if (!WaitUntil(ctx, cv_, lock, [&] { return received_ >= mine; })) {
        // Still queued: take it back so that it is not delivered late.
        if (received_ < mine && !items_.empty()) {
          items_.pop_back();
          --sent_;
          cv_.notify_all();
          return ctx.Err() ? ctx.Err() : kErrCanceled;
        }
      }
    }
    return {};
  }

  // Queues `v` only when there is room now; false otherwise or when closed.
  bool TrySend(T v) {
    std::lock_guard lock(mu_);
    if (closed_ || capacity_ == 0 || items_.size() >= capacity_) return false;
    items_.push_back(std::move(v));
    ++sent_;
    cv_.notify_all();
    return true;
  }

  // The next value; kErrChannelClosed once closed and drained, or the
  // context's error.
  Result<T> Recv(const Context& ctx) {
    std::unique_lock lock(mu_);
    if (!WaitUntil(ctx, cv_, lock, [&] { return closed_ || !items_.empty(); })) {
      return Fail(ctx.Err() ? ctx.Err() : kErrCanceled);
    }
    if (items_.empty()) return Fail(kErrChannelClosed);
    return Take();
  }

  // The next value if one is queued now.
  std::optional<T> TryRecv() {
    std::lock_guard lock(mu_);
    if (items_.empty()) return std::nullopt;
    return Take();
  }

  // No more values will be sent; waiting senders fail, receivers drain.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

  bool Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }
  size_t Capacity() const { return capacity_; }

 private:
  T Take() {
    T v = std::move(items_.front());
    items_.pop_front();
    ++received_;
    cv_.notify_all();
    return v;
  }

  const size_t capacity_;
  mutable std::mutex mu_;  // guards everything below
  std::condition_variable_any cv_;
  std::deque<T> items_;
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
  bool closed_ = false;
};

}  // namespace vantrel

// The base times already created on the server while uploading a data-only
// store: such a store never records the creation, so without this set every
// pass would send each base time again. One set serves all executors of an
// engine for the engine's whole life; it only grows.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/uuid.h"

namespace vantrel::task {

class BaseTimeDedup {
 public:
  bool Contains(const Uuid& measurement, int64_t base_time_id) const;
  void Mark(const Uuid& measurement, int64_t base_time_id);

 private:
  struct baseTimeKey {
    Uuid measurement;
    int64_t id = 0;
    bool operator==(const baseTimeKey&) const = default;
  };
  struct KeyHash {
    size_t operator()(const baseTimeKey& k) const noexcept;
  };

  mutable std::mutex mu_;
  std::unordered_set<baseTimeKey, KeyHash> seen_;  // guarded by mu_
};

std::shared_ptr<BaseTimeDedup> NewBaseTimeDedup();

}  // namespace vantrel::task

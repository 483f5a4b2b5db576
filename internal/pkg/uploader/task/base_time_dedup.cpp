/*
 * Thread-safe set of measurement and base time id pairs. Contains and Mark each take the lock for
 * themselves, so a check followed by a mark is not one atomic step.
 */
#include "internal/pkg/uploader/task/base_time_dedup.h"

#include <functional>

namespace vantrel::task {

size_t BaseTimeDedup::KeyHash::operator()(const baseTimeKey& k) const noexcept {
  size_t h = std::hash<Uuid>{}(k.measurement);
  // Both fields must feed the hash, since measurements may share ids.
  return h ^ (std::hash<int64_t>{}(k.id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

bool BaseTimeDedup::Contains(const Uuid& measurement, int64_t base_time_id) const {
  std::lock_guard lock(mu_);
  return seen_.contains(baseTimeKey{measurement, base_time_id});
}

void BaseTimeDedup::Mark(const Uuid& measurement, int64_t base_time_id) {
  std::lock_guard lock(mu_);
  seen_.insert(baseTimeKey{measurement, base_time_id});
}

std::shared_ptr<BaseTimeDedup> NewBaseTimeDedup() { return std::make_shared<BaseTimeDedup>(); }

}  // namespace vantrel::task

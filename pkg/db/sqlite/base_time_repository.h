// The base times of a SQLite store, addressed by id: builders and queries of
// the entity layer under the store lock. Times are stored as signed Unix
// nanoseconds and read back in the local zone.
#pragma once

#include "pkg/db/sqlite/database.h"
#include "pkg/entity/basetime_client.h"
#include "pkg/model/repository.h"

namespace vantrel::sqlite {

class BaseTimeRepository final : public model::BaseTimeRepository {
 public:
  BaseTimeRepository(entity::BaseTimeClient baseTime, StoreLock mu)
      : baseTime(std::move(baseTime)), mu(std::move(mu)) {}

  Error Delete(const Context& ctx, int64_t id) override;
  Result<schema::BaseTime> Find(const Context& ctx, int64_t id) override;
  // The store assigns the id; the record's own is not used.
  Error Save(const Context& ctx, const Uuid& measurement, const schema::BaseTime& base_time) override;
  Error Update(const Context& ctx, int64_t id, const schema::BaseTimeUpdate& update) override;

 private:
  entity::BaseTimeClient baseTime;
  StoreLock mu;
};

}  // namespace vantrel::sqlite

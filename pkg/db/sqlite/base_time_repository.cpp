/*
 * Runs each base-time operation as a single builder or query of the entity layer, holding the
 * store mutex from entry to return. Times go in as Unix nanoseconds, and errors of the entity
 * layer reach the caller unchanged.
 */
#include "pkg/db/sqlite/base_time_repository.h"

#include <mutex>

#include "pkg/db/sqlite/records.h"
#include "pkg/entity/basetime/where.h"
#include "pkg/entity/basetime_builders.h"
#include "pkg/entity/basetime_query.h"

namespace vantrel::sqlite {

Result<schema::BaseTime> BaseTimeRepository::Find(const Context& ctx, int64_t id) {
  std::lock_guard lock(*mu);
  auto record = baseTime.Query().Where(basetime::ID(id)).Only(ctx);
  if (!record) return Fail(record.error());
  return toBaseTime(**record);
}

Error BaseTimeRepository::Save(const Context& ctx, const Uuid& measurement, const schema::BaseTime& b) {
  std::lock_guard lock(*mu);
  auto created = baseTime.Create()
                     .SetTime(b.BaseTime.UnixNano())
                     .SetType(toEntityBaseTimeType(b.BaseTimeType))
                     .SetUploaded(b.Uploaded)
                     .SetMeasurementID(measurement)
                     .Save(ctx);
  return created ? Error() : created.error();
}

Error BaseTimeRepository::Update(const Context& ctx, int64_t id, const schema::BaseTimeUpdate& u) {
  std::lock_guard lock(*mu);
  entity::BaseTimeUpdateOne update = baseTime.UpdateOneID(id);
  // Only fields present in the change set reach the builder. Presence is tested, not the value, so
  // Uploaded = false is written while an absent Uploaded leaves its column alone.
  if (u.BaseTime) update.SetTime(u.BaseTime->UnixNano());
  if (u.Uploaded) update.SetUploaded(*u.Uploaded);
  return update.Exec(ctx);
}

Error BaseTimeRepository::Delete(const Context& ctx, int64_t id) {
  std::lock_guard lock(*mu);
  return baseTime.DeleteOneID(id).Exec(ctx);
}

}  // namespace vantrel::sqlite

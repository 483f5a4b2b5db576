/*
 * Reads and writes single sequences through the entity client. Each method takes the store lock
 * first and holds it until it returns, so its statement and any conversion of the result run
 * undisturbed by other holders of that lock. Failures come back as the entity layer's errors,
 * unchanged.
 */
#include "pkg/db/sqlite/sequence_repository.h"

#include <mutex>

#include "pkg/db/sqlite/records.h"
#include "pkg/entity/sequence/where.h"
#include "pkg/entity/sequence_builders.h"
#include "pkg/entity/sequence_query.h"

namespace vantrel::sqlite {

Result<schema::Sequence> SequenceRepository::Find(const Context& ctx, const Uuid& id) {
  std::lock_guard lock(*mu);
  auto record = sequence.Query().Where(sequence::ID(id)).Only(ctx);
  if (!record) return Fail(record.error());
  // The first star opens the Result, the second follows the pointer inside it.
  return toSchemaSequence(**record);
}

// The totals start at 0 whatever the record holds: from then on the chunk
// triggers keep them.
Error SequenceRepository::Save(const Context& ctx, const Uuid& measurement, const schema::Sequence& s) {
  std::lock_guard lock(*mu);
  auto created = sequence.Create()
                     .SetID(s.UUID)
                     .SetTotalDataPoints(s.TotalDataPoints)
                     .SetExpectedFinalSequenceNumber(s.ExpectedFinalSequenceNumber)
                     .SetUploadMethod(sequence::UploadMethod{s.UploadMethod.String()})
                     .SetTotalChunkSize(0)
                     .SetTotalChunkCount(0)
                     .SetMeasurementID(measurement)
                     .Save(ctx);
  // The created record is dropped; callers learn only whether the insert failed.
  return created ? Error() : created.error();
}

Error SequenceRepository::Update(const Context& ctx, const Uuid& id, const schema::SequenceUpdate& u) {
  std::lock_guard lock(*mu);
  entity::SequenceUpdateOne update = sequence.UpdateOneID(id);
  // Presence decides, not the value: a present 0 is written, an absent field leaves its column
  // alone.
  if (u.TotalDataPoints) update.SetTotalDataPoints(*u.TotalDataPoints);
  if (u.ExpectedFinalSequenceNumber) update.SetExpectedFinalSequenceNumber(*u.ExpectedFinalSequenceNumber);
  if (u.UploadMethod) update.SetUploadMethod(sequence::UploadMethod{u.UploadMethod->String()});
  // A total set here replaces the triggers' figure, and they count on from it: after a set to 100,
  // inserting a 10-byte chunk gives 110.
  if (u.TotalChunkSize) update.SetTotalChunkSize(*u.TotalChunkSize);
  if (u.TotalChunkCount) update.SetTotalChunkCount(*u.TotalChunkCount);
  return update.Exec(ctx);
}

Error SequenceRepository::Delete(const Context& ctx, const Uuid& id) {
  std::lock_guard lock(*mu);
  return sequence.DeleteOneID(id).Exec(ctx);
}

}  // namespace vantrel::sqlite

#include "pkg/db/sqlite/sequence_repository.h"

#include <mutex>
#include <string>

#include "pkg/db/sqlite/records.h"
#include "pkg/entity/errors.h"
#include "pkg/entity/sequence/sequence.h"
#include "pkg/entity/sequence/where.h"
#include "pkg/entity/sequence_builders.h"
#include "pkg/entity/sequence_query.h"

namespace vantrel::sqlite {

namespace {

// The row of the sequence, by the id it holds.
predicate::Sequence RowOf(const SequenceKeys& keys, const Uuid& id) {
  if (keys.Aliased(id)) return predicate::Sequence(predicate::FieldEQ(sequence::kFieldID, keys.Key(id)));
  return sequence::ID(id);
}

// No row was written: the sequence is not stored.
Error OneRow(Result<int> rows) {
  if (!rows) return rows.error();
  return *rows == 0 ? entity::NewNotFoundError(std::string(sequence::kLabel)) : Error();
}

}  // namespace

Result<schema::Sequence> SequenceRepository::Find(const Context& ctx, const Uuid& id) {
  std::lock_guard lock(*mu);
  auto record = sequence.Query().Where(RowOf(*keys, id)).Only(ctx);
  if (!record) return Fail(record.error());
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

// A row that holds its id in another form is updated through a filter on
// that value; the update-one builder binds the canonical text.
Error SequenceRepository::Update(const Context& ctx, const Uuid& id, const schema::SequenceUpdate& u) {
  std::lock_guard lock(*mu);
  auto set = [&u](auto& update) {
    if (u.TotalDataPoints) update.SetTotalDataPoints(*u.TotalDataPoints);
    if (u.ExpectedFinalSequenceNumber) update.SetExpectedFinalSequenceNumber(*u.ExpectedFinalSequenceNumber);
    if (u.UploadMethod) update.SetUploadMethod(sequence::UploadMethod{u.UploadMethod->String()});
    if (u.TotalChunkSize) update.SetTotalChunkSize(*u.TotalChunkSize);
    if (u.TotalChunkCount) update.SetTotalChunkCount(*u.TotalChunkCount);
  };
  if (!keys->Aliased(id)) {
    entity::SequenceUpdateOne update = sequence.UpdateOneID(id);
    set(update);
    return update.Exec(ctx);
  }
  entity::SequenceUpdate update = sequence.Update();
  update.Where(RowOf(*keys, id));
  set(update);
  return OneRow(update.Save(ctx));
}

Error SequenceRepository::Delete(const Context& ctx, const Uuid& id) {
  std::lock_guard lock(*mu);
  if (!keys->Aliased(id)) return sequence.DeleteOneID(id).Exec(ctx);
  return OneRow(sequence.Delete().Where(RowOf(*keys, id)).Exec(ctx));
}

}  // namespace vantrel::sqlite

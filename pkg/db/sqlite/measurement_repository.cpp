/*
 * Stores and loads measurements through the entity client. Each public method takes the store lock
 * for its whole run, builds one query or change, and executes it with the final call of the chain.
 * Loaded records are converted to schema measurements before they are returned, while writes hand
 * back only an error.
 */
#include "pkg/db/sqlite/measurement_repository.h"

#include <algorithm>
#include <mutex>

#include "pkg/db/sqlite/records.h"
#include "pkg/entity/basetime_query.h"
#include "pkg/entity/measurement_builders.h"
#include "pkg/entity/measurement/where.h"
#include "pkg/entity/measurement_query.h"
#include "pkg/entity/sequence_query.h"

namespace vantrel::sqlite {

namespace {

// The time of the first base time in the order loaded, whatever its type;
// the zero time, earlier than any other, when there is none.
vantrel::Time firstBaseTime(const schema::Measurement& m) {
  return m.BaseTimes.empty() ? vantrel::Time{} : m.BaseTimes.front().BaseTime;
}

// All or nothing: the first record that does not convert fails the whole list, and those already
// converted are dropped.
Result<std::vector<schema::Measurement>> Convert(const std::vector<std::shared_ptr<entity::Measurement>>& records) {
  std::vector<schema::Measurement> out;
  out.reserve(records.size());
  for (const auto& r : records) {
    Result<schema::Measurement> m = toSchemaMeasurement(*r);
    if (!m) return Fail(m.error());
    out.push_back(std::move(*m));
  }
  return out;
}

}  // namespace

Result<std::vector<schema::Measurement>> MeasurementRepository::List(const Context& ctx, bool with_foreign_tables) {
  std::lock_guard lock(*mu);
  return with_foreign_tables ? listWithForeignTable(ctx) : listWithoutForeignTable(ctx);
}

// Takes no lock itself, as List already holds it; the same goes for listWithoutForeignTable.
Result<std::vector<schema::Measurement>> MeasurementRepository::listWithForeignTable(const Context& ctx) {
  auto records = measurement.Query().WithBasetimes().WithSequences().All(ctx);
  if (!records) return Fail(records.error());
  Result<std::vector<schema::Measurement>> out = Convert(*records);
  if (!out) return out;
  // Measurements without base times sort to the front, as their key is the zero time. std::sort is
  // not stable, so those with equal times may come out in any order.
  std::sort(out->begin(), out->end(), [](const schema::Measurement& a, const schema::Measurement& b) {
    return firstBaseTime(a).Before(firstBaseTime(b));
  });
  return out;
}

Result<std::vector<schema::Measurement>> MeasurementRepository::listWithoutForeignTable(const Context& ctx) {
  auto records = measurement.Query().All(ctx);
  if (!records) return Fail(records.error());
  return Convert(*records);
}

Result<schema::Measurement> MeasurementRepository::Find(const Context& ctx, const Uuid& id, bool with_sequences) {
  std::lock_guard lock(*mu);
  entity::MeasurementQuery q = measurement.Query().Where(measurement::ID(id)).WithBasetimes();
  // The builder is changed in place and its return value is not needed, so the option can be added
  // between the two fixed steps.
  if (with_sequences) q.WithSequences();
  auto record = q.Only(ctx);
  if (!record) return Fail(record.error());
  return toSchemaMeasurement(**record);
}

// The record the builder returns is dropped; a caller that needs the defaults it filled in has to
// load the measurement again.
Error MeasurementRepository::Save(const Context& ctx, const schema::Measurement& m) {
  std::lock_guard lock(*mu);
  auto created = measurement.Create()
                     .SetID(m.UUID)
                     .SetEdgeUUID(m.EdgeUUID)
                     .SetName(m.Name)
                     .SetDescription(m.Description)
                     .SetBaseTimeType(measurement::BaseTimeType{m.BaseTimeType.String()})
                     .SetNameAndDescriptionUploaded(m.Status.NameAndDescriptionUploaded)
                     .Save(ctx);
  return created ? Error() : created.error();
}

// A partial update: each condition tests whether a field was given, not its value. A flag given as
// false is therefore written as false, while one left out is not set on the builder.
Error MeasurementRepository::Update(const Context& ctx, const Uuid& id, const schema::MeasurementUpdate& u) {
  std::lock_guard lock(*mu);
  entity::MeasurementUpdateOne update = measurement.UpdateOneID(id);
  if (u.BaseTimeType) update.SetBaseTimeType(measurement::BaseTimeType{u.BaseTimeType->String()});
  if (u.Ended) update.SetEnded(*u.Ended);
  // Three cases: not given leaves the state alone, given but empty clears it, and any other value
  // is stored as its text.
  if (u.CollectionState) {
    if (u.CollectionState->Empty()) {
      update.ClearCollectionState();
    } else {
      update.SetCollectionState(measurement::CollectionState{u.CollectionState->String()});
    }
  }
  if (u.IDUploaded) update.SetIDUploaded(*u.IDUploaded);
  if (u.NameAndDescriptionUploaded) update.SetNameAndDescriptionUploaded(*u.NameAndDescriptionUploaded);
  if (u.EndedUploaded) update.SetEndedUploaded(*u.EndedUploaded);
  if (u.TagUploaded) update.SetTagUploaded(*u.TagUploaded);
  if (u.CompletedUploaded) update.SetCompletedUploaded(*u.CompletedUploaded);
  if (u.Validation) update.SetValidation(measurement::Validation{u.Validation->String()});
  // The setters above only collect changes; the update is executed here, in one go.
  return update.Exec(ctx);
}

Error MeasurementRepository::Delete(const Context& ctx, const Uuid& id) {
  std::lock_guard lock(*mu);
  // Only the measurement is named here. Its dependent rows go through the database's cascading
  // keys, which SQLite applies only where foreign keys are enabled on the connection.
  return measurement.DeleteOneID(id).Exec(ctx);
}

}  // namespace vantrel::sqlite

/*
 * Writes validation changes to a store and mirrors them on the caller's listing. Apply belongs
 * before Untrash: an excluded "TRASHED" measurement then reads "BROKEN" and is passed over, and
 * its earlier state is what Restore writes back. In the other order, "VALID" would be recorded and
 * the trashed state lost.
 */
#include "internal/app/vantrel/uploader/selection.h"

#include <algorithm>

#include "pkg/log/log.h"

namespace vantrel::app::uploader {

namespace {

Error WriteValidation(const Context& ctx, model::Database& db, const Uuid& measurement, schema::Validation v) {
  schema::MeasurementUpdate update;
  update.Validation = std::move(v);
  return db.Measurement()->Update(ctx, measurement, update);
}

}  // namespace

Error ExclusionMarks::Apply(const Context& ctx, model::Database& db, std::vector<schema::Measurement>& listing,
                            const std::vector<Uuid>& selected) {
  for (schema::Measurement& m : listing) {
    if (std::find(selected.begin(), selected.end(), m.UUID) != selected.end()) continue;
    // The store is written first, so a failure leaves this record and the marks unchanged.
    if (Error err = WriteValidation(ctx, db, m.UUID, schema::kValidationBroken)) {
      return Errorf("failed to exclude measurement {} from upload: {}", m.UUID, err);
    }
    // The earlier validation must be saved before the record is overwritten below, or Restore
    // would find only "BROKEN".
    marks_.emplace_back(m.UUID, m.Validation);
    excluded_.insert(m.UUID);
    m.Validation = schema::kValidationBroken;
  }
  return {};
}

void ExclusionMarks::Restore(model::Database& db) const {
  // The run may have been interrupted; the marks are set back all the same.
  const Context ctx = Context::Background();
  for (const auto& [uuid, before] : marks_) {
    // It was broken before the mark, so there is nothing to set back.
    if (before == schema::kValidationBroken) continue;
    // A failure does not end the loop; the remaining measurements still get their validation back.
    if (Error err = WriteValidation(ctx, db, uuid, before)) {
      log::W("failed to restore the validation of excluded measurement ", uuid.String(), ": ", err.Message());
    }
  }
}

Error Untrash(const Context& ctx, model::Database& db, std::vector<schema::Measurement>& listing) {
  for (schema::Measurement& m : listing) {
    if (m.Validation != schema::kValidationTrashed) continue;
    if (Error err = WriteValidation(ctx, db, m.UUID, schema::kValidationValid)) {
      return Errorf("failed to untrash measurement {}: {}", m.UUID, err);
    }
    m.Validation = schema::kValidationValid;
  }
  return {};
}

}  // namespace vantrel::app::uploader

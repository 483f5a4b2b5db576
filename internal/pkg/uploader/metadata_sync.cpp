// The metadata stage's worker: the validation step (clean-up of invalid
// measurements, refresh of trashed ones, passing over excluded ones) and the
// metadata step (creation, base times, name and description, end).
#include "internal/pkg/uploader/pipeline_jobs.h"
#include "internal/pkg/uploader/short_uuid.h"
#include "internal/pkg/uploader/vacuumer.h"
#include "pkg/log/log.h"

namespace vantrel::uploader {

namespace {

// Whether the refresh of a trashed measurement stored "VALID" while the
// measurement still holds chunks: the next pass must then send them, so the
// pass counts as work and the engine does not report idle yet. The chunk
// listings decide (ids and sizes only), not the totals a state file claims;
// a listing that fails counts as data, and the next pass meets the failure.
bool BecameValidWithData(const Context& ctx, model::Database& db, const schema::Measurement& m) {
  Result<schema::Measurement> stored = db.Measurement()->Find(ctx, m.UUID, false);
  if (!stored || stored->Validation != schema::kValidationValid) return false;
  for (const schema::Sequence& s : m.Sequences) {
    auto chunks = db.Chunk(m.UUID)->List(ctx, s.UUID);
    if (!chunks || !chunks->empty()) return true;
  }
  return false;
}

}  // namespace

void Uploader::MetadataWorker(const Context& ctx, task::Executor& ex, schema::Measurement& m, PassState& pass,
                              Channel<measurementJob>& out) {
  auto [proceed, err] = processMeasurementValidation(ctx, ex, m, pass);
  if (err) {
    log::W("uploader metadata sync worker validation error for measurement ", QuotedShort8(m.UUID), ": ", err);
    StepFailed(pass, m, err);
  }
  if (!proceed) return;
  if (Error err = processMeasurementMetadataSync(ctx, ex, m)) {
    log::W("uploader metadata sync worker synchronization error for measurement ", QuotedShort8(m.UUID), ": ", err);
    StepFailed(pass, m, err);
    return;
  }
  // The queue has room for the whole listing; a send fails only once the
  // pass is cancelled, and then the measurement goes no further anyway.
  (void)out.Send(ctx, measurementJob{&m});
}

std::pair<bool, Error> Uploader::processMeasurementValidation(const Context& ctx, task::Executor& ex,
                                                              schema::Measurement& m, PassState& pass) {
  log::D("uploader metadata synchronization starting for measurement ", QuotedShort8(m.UUID));
  if (m.Ended && vacuumer->VacuumMeasurementValidations.contains(m.Validation)) {
    if (Error err = vacuumer->VacuumMeasurement(WithoutCancel(ctx), m.UUID, kVacuumReasonInvalidMeasurement)) {
      log::W("uploader metadata validation cleanup error for measurement ", QuotedShort8(m.UUID), ": ", err);
      return {false, err};
    }
    return {false, {}};
  }
  if (m.Validation == schema::kValidationTrashed) {
    if (Error err = ex.StoreMeasurementValidationValidOrRemoved(ctx, m)) {
      log::W("uploader metadata validation storage error for measurement ", QuotedShort8(m.UUID), ": ", err);
      return {false, err};
    }
    if (BecameValidWithData(ctx, *ex.DB, m)) pass.revalidated.store(true);
    return {false, {}};
  }
  // Excluded by the user, or refused by the server, or gone from it: never
  // created or sent again.
  if (m.Validation == schema::kValidationBroken || m.Validation == schema::kValidationRemoved) {
    return {false, {}};
  }
  return {true, {}};
}

Error Uploader::processMeasurementMetadataSync(const Context& ctx, task::Executor& ex, schema::Measurement& m) {
  log::D("uploader meta synchronization starting for measurement ", QuotedShort8(m.UUID));
  if (!m.Status.IDUploaded) {
    if (Error err = ex.CreateMeasurement(ctx, m)) {
      log::W("uploader measurement creation error for measurement ", QuotedShort8(m.UUID), ": ", err);
      return err;
    }
  }
  for (const schema::BaseTime& b : m.BaseTimes) {
    if (b.Uploaded) continue;
    if (Error err = ex.CreateBaseTime(ctx, m, b)) {
      log::W("uploader basetime creation error for measurement ", QuotedShort8(m.UUID), ": ", err);
      return err;
    }
  }
  if (!dataOnly) {
    if (!m.Status.NameAndDescriptionUploaded) {
      Result<bool> already_set = ex.FetchMeasurementNameAndDescriptionWithServer(ctx, m);
      if (!already_set) {
        log::W("uploader meta name/description fetch error for ", QuotedShort8(m.UUID), ": ", already_set.error());
        return already_set.error();
      }
      if (!*already_set) {
        if (Error err = ex.ReplaceMeasurement(ctx, m)) {
          log::W("uploader measurement replacement error for measurement ", QuotedShort8(m.UUID), ": ", err);
          return err;
        }
      }
    }
    if (m.Ended && !m.Status.EndedUploaded) {
      if (Error err = ex.EndMeasurement(ctx, m)) {
        log::W("uploader measurement end error for measurement ", QuotedShort8(m.UUID), ": ", err);
        return err;
      }
    }
  }
  log::D("uploader metadata synchronization completed for measurement ", QuotedShort8(m.UUID));
  return {};
}

}  // namespace vantrel::uploader

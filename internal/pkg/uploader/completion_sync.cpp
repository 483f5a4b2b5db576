// The chunk stage's worker: the chunk upload of every sequence of the
// measurement, then its completion on the server once it has ended and no
// sequence held it back.
#include "internal/pkg/uploader/pipeline_jobs.h"
#include "internal/pkg/uploader/short_uuid.h"
#include "internal/pkg/uploader/vacuumer.h"
#include "pkg/log/log.h"

namespace vantrel::uploader {

void Uploader::ChunkWorker(const Context& ctx, task::Executor& ex, limiter::RateLimiter& limiter,
                           schema::Measurement& m, PassState& pass, std::atomic<bool>& processed) {
  bool uploaded_this_time = false;
  bool blocked = false;
  for (const schema::Sequence& s : m.Sequences) {
    Error outcome = processChunksSync(ctx, ex, limiter, m, s);
    if (!outcome) {
      processed.store(true);
      uploaded_this_time = true;
    } else if (outcome.SameAs(kErrNoChunk)) {
      // nothing to send; completion stays allowed
    } else if (outcome.SameAs(kErrSkip) || outcome.SameAs(kErrOnHold) || outcome.SameAs(kErrOnExport)) {
      blocked = true;
    } else {
      blocked = true;
      if (StepFailed(pass, m, outcome)) return;  // given up: nothing more of it is sent
    }
  }
  if (blocked) return;
  if (Error err = processMeasurementCompleteSync(ctx, ex, m, uploaded_this_time)) {
    log::W("uploader measurement completion error for measurement ", QuotedShort8(m.UUID), ": ", err);
    StepFailed(pass, m, err);
  }
}

Error Uploader::processMeasurementCompleteSync(const Context& ctx, task::Executor& ex, schema::Measurement& m,
                                               bool uploaded_this_time) {
  if (Error err = ctx.Err()) return err;
  if (!m.Ended) return {};
  if (m.CollectionState == schema::kCollectionStateCollecting) {
    bool first = false;
    {
      std::lock_guard lock(incomplete_mu_);
      first = incompleteLogged.insert(m.UUID).second;
    }
    if (first) log::I("uploader measurement ended while still collecting, server completion skipped: ", Short8(m.UUID));
    if (vacuumer->VacuumMeasurementIncomplete) {
      return vacuumer->VacuumMeasurement(WithoutCancel(ctx), m.UUID, kVacuumReasonIncomplete);
    }
    return {};
  }
  {
    std::lock_guard lock(incomplete_mu_);
    incompleteLogged.erase(m.UUID);
  }
  if (!m.Status.CompletedUploaded || uploaded_this_time) {
    if (Error err = ex.CompleteMeasurement(ctx, m)) return Errorf("measurement completion error: {}", err);
    log::I("uploader completed measurement on server: ", Short8(m.UUID));
  }
  if (vacuumer->VacuumMeasurementCompleted) {
    return vacuumer->VacuumMeasurement(WithoutCancel(ctx), m.UUID, kVacuumReasonCompleted);
  }
  return {};
}

}  // namespace vantrel::uploader

// The chunk stage's worker: the chunk upload of every sequence of the
// measurement, then, once no sequence held it back and the store counts
// nothing of it that was not sent, its completion on the server when it
// has ended.
#include <algorithm>
#include <filesystem>

#include "internal/pkg/uploader/pipeline_jobs.h"
#include "internal/pkg/uploader/short_uuid.h"
#include "internal/pkg/uploader/task/store_failure.h"
#include "internal/pkg/uploader/vacuumer.h"
#include "pkg/log/log.h"
#include "platform/go_text.h"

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
  // A data-only export keeps no totals of its own to hold the listing against.
  if (!dataOnly) {
    if (Error err = checkNothingLeft(ctx, ex, m)) {
      StepFailed(pass, m, err);  // logged there
      return;
    }
  }
  if (Error err = processMeasurementCompleteSync(ctx, ex, m, uploaded_this_time)) {
    log::W("uploader measurement completion error for measurement ", QuotedShort8(m.UUID), ": ", err);
    StepFailed(pass, m, err);
  }
}

Error Uploader::checkNothingLeft(const Context& ctx, task::Executor& ex, const schema::Measurement& m) {
  if (Error err = ctx.Err()) return err;
  // Read as the listing reads, so that every sequence the listing found is
  // found again; not cancelled half way, which would read as a store failure.
  Result<schema::Measurement> stored = ex.DB->Measurement()->Find(WithoutCancel(ctx), m.UUID, true);
  if (!stored) return task::StoreFailure(stored.error());
  for (const schema::Sequence& listed : m.Sequences) {
    // Totals the store could not read (an unreadable sequence state) leave
    // nothing to hold the listing against.
    if (!listed.TotalChunkCount && !listed.TotalChunkSize) continue;
    auto now = std::find_if(stored->Sequences.begin(), stored->Sequences.end(),
                            [&](const schema::Sequence& s) { return s.UUID == listed.UUID; });
    if (now == stored->Sequences.end()) continue;
    const uint64_t count = now->TotalChunkCount.value_or(0);
    const uint64_t bytes = now->TotalChunkSize.value_or(0);
    if (now->TotalChunkCount ? count == 0 : bytes == 0) continue;
    const std::filesystem::path file = ex.DB->TotalsPath(listed.UUID);
    const std::string holder = file.empty() ? "the store" : go_text::EscapeControls(file.string());
    return task::MeasurementFailure(
        Errorf("measurement {}: sequence {}: {} counts {} chunk(s) ({} bytes) that the chunk listing did not return",
               QuotedShort8(m.UUID), listed.UUID, holder, count, bytes));
  }
  return {};
}

Error Uploader::processMeasurementCompleteSync(const Context& ctx, task::Executor& ex, schema::Measurement& m,
                                               bool uploaded_this_time) {
  // Also catches a context that ended during the uploads, before the server is told anything.
  if (Error err = ctx.Err()) return err;
  if (!m.Ended) return {};
  if (m.CollectionState == schema::kCollectionStateCollecting) {
    bool first = false;
    {
      std::lock_guard lock(incomplete_mu_);
      // insert reports true only for a new entry, so repeated passes over the same measurement log
      // this once.
      first = incompleteLogged.insert(m.UUID).second;
    }
    if (first) log::I("uploader measurement ended while still collecting, server completion skipped: ", Short8(m.UUID));
    if (vacuumer->VacuumMeasurementIncomplete) {
      // WithoutCancel detaches the vacuum from the cancellation of the pass, so a stop does not
      // interrupt it halfway.
      return vacuumer->VacuumMeasurement(WithoutCancel(ctx), m.UUID, kVacuumReasonIncomplete);
    }
    return {};
  }
  {
    std::lock_guard lock(incomplete_mu_);
    // No longer collecting: forget the entry so that the set does not keep it.
    incompleteLogged.erase(m.UUID);
  }
  // Chunks sent in this pass call for another completion even if an earlier one is on record.
  if (!m.Status.CompletedUploaded || uploaded_this_time) {
    if (Error err = ex.CompleteMeasurement(ctx, m)) return Errorf("measurement completion error: {}", err);
    log::I("uploader completed measurement on server: ", Short8(m.UUID));
  }
  // Reached only when completion succeeded or was already on record; a failed one returns above,
  // so the local data stays.
  if (vacuumer->VacuumMeasurementCompleted) {
    return vacuumer->VacuumMeasurement(WithoutCancel(ctx), m.UUID, kVacuumReasonCompleted);
  }
  return {};
}

}  // namespace vantrel::uploader

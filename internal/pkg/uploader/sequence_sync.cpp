// The sequence stage's worker: asks the server which sequences it has
// finalised and registers every other sequence of the measurement.
#include "internal/pkg/uploader/pipeline_jobs.h"
#include "internal/pkg/uploader/short_uuid.h"
#include "pkg/log/log.h"

namespace vantrel::uploader {

void Uploader::SequenceWorker(const Context& ctx, task::Executor& ex, schema::Measurement& m, PassState& pass,
                              Channel<measurementJob>& out) {
  log::D("uploader sequence synchronization starting for measurement ", QuotedShort8(m.UUID));
  Result<std::vector<schema::Sequence>> pending = getSequencesNeedingSync(ctx, ex, m);
  if (!pending) {
    log::W("uploader sequence sync worker error for measurement ", QuotedShort8(m.UUID), ": ", pending.error());
    StepFailed(pass, m, pending.error());
    return;
  }
  if (Error err = ex.AsyncReplaceSequences(ctx, m, *pending, m.Ended)) {
    log::W("uploader sequence sync worker synchronization error for measurement ", QuotedShort8(m.UUID), ": ", err);
    StepFailed(pass, m, err);
    return;
  }
  log::D("uploader sequence synchronization completed for measurement ", QuotedShort8(m.UUID));
  // The queue has room for the whole listing; a send fails only once the
  // pass is cancelled, and then the measurement goes no further anyway.
  (void)out.Send(ctx, measurementJob{&m});
}

Result<std::vector<schema::Sequence>> Uploader::getSequencesNeedingSync(const Context& ctx, task::Executor& ex,
                                                                        schema::Measurement& m) {
  Result<task::SequenceFinalizations> finalized = ex.GetSequenceFinalizations(ctx, m);
  if (!finalized) return Fail(Errorf("sequence finalizations retrieval error: {}", finalized.error()));
  std::vector<schema::Sequence> pending;
  for (const schema::Sequence& s : m.Sequences) {
    auto it = finalized->find(s.UUID);
    if (it != finalized->end()) {
      if (it->second) continue;
      finalized->erase(it);
    }
    pending.push_back(s);
  }
  if (m.Ended) {
    for (const auto& [uuid, done] : *finalized) {
      if (!done) {
        log::D("uploader sequence ", QuotedShort8(uuid),
               " remains unclosed because sequence was not found in the database");
      }
    }
  }
  return pending;
}

}  // namespace vantrel::uploader

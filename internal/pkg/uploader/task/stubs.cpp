// Placeholders until the operations land.
#include "internal/pkg/uploader/task/executor.h"

namespace vantrel::task {
namespace {
// The error is a plain one: ServerStatus gives 0 for it and FindStoreFailure finds nothing in it,
// so callers treat it neither as a server reply nor as a failure of the store.
Error NotYet() { return Error::New("uploader task: operation not available yet"); }
}  // namespace

// Returns before it reads the record or sends anything, so the measurement and the store stay as
// they were.
Error Executor::CreateMeasurement(const Context&, schema::Measurement&) { return NotYet(); }
Error Executor::CreateBaseTime(const Context&, schema::Measurement&, schema::BaseTime) { return NotYet(); }
Result<bool> Executor::FetchMeasurementNameAndDescriptionWithServer(const Context&, schema::Measurement&) {
  // Fail puts the error into the Result, so a caller cannot mistake this for the answer false,
  // which would mean that texts are still to be sent.
  return Fail(NotYet());
}
Error Executor::ReplaceMeasurement(const Context&, schema::Measurement&) { return NotYet(); }
Error Executor::EndMeasurement(const Context&, schema::Measurement&) { return NotYet(); }
Error Executor::CompleteMeasurement(const Context&, schema::Measurement&) { return NotYet(); }
Error Executor::StoreMeasurementValidationValidOrRemoved(const Context&, schema::Measurement&) { return NotYet(); }
Result<SequenceFinalizations> Executor::GetSequenceFinalizations(const Context&, schema::Measurement&) {
  // An error and not an empty table, which would read as a server that lists no sequences.
  return Fail(NotYet());
}
Error Executor::AsyncReplaceSequences(const Context&, schema::Measurement&, const std::vector<schema::Sequence>&,
                                      bool) {
  // Fails for an empty list of sequences too.
  return NotYet();
}
Result<Prepared> Executor::PrepareBatch(const Context&, const schema::Measurement&, const schema::Sequence&,
                                        const std::vector<uint64_t>&) {
  return Fail(NotYet());
}
UploadOutcome Executor::UploadPrecompressedBatch(const Context&, schema::Measurement&, const schema::Sequence&,
                                                 const std::vector<uint64_t>&, const std::any&) {
  // The outcome has no Result around it: the caller must look at Err, since the zeroed Stats alone
  // resemble a batch that took no time.
  return {.Stats = {}, .Err = NotYet()};
}
Result<Prepared> Executor::PrepareProtoChunks(const Context&, const schema::Measurement&, const schema::Sequence&,
                                              const std::vector<uint64_t>&) {
  return Fail(NotYet());
}
UploadOutcome Executor::UploadProtoChunks(const Context&, schema::Measurement&, const schema::Sequence&,
                                          const std::vector<uint64_t>&, const std::any&) {
  return {.Stats = {}, .Err = NotYet()};
}
// These three leave the validation of the record untouched, so a caller must not take it as marked
// after the call.
Error Handle404AsTrashed(const Context&, model::Database&, schema::Measurement&) { return NotYet(); }
Error Handle404AsRemoved(const Context&, model::Database&, schema::Measurement&) { return NotYet(); }
Error Handle400AsBroken(const Context&, model::Database&, schema::Measurement&) { return NotYet(); }

}  // namespace vantrel::task

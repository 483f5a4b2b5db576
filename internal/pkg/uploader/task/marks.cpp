// Marking a measurement after a server reply that says it is trashed, gone
// for good, or that its data is refused.
#include <fmt/format.h>

#include "internal/pkg/uploader/task/executor.h"
#include "internal/pkg/uploader/task/hook_env.h"
#include "internal/pkg/uploader/task/store_failure.h"
#include "pkg/log/log.h"

namespace vantrel::task {

// The log line follows the write, so a mark that failed to reach the store is never logged as
// made. A validation other than the three tested here is written without a log line.
Error WriteMark(const Context& ctx, model::Database& db, const Uuid& uuid, const schema::Validation& v) {
  if (Error err = db.Measurement()->Update(ctx, uuid, Only(&schema::MeasurementUpdate::Validation, v))) {
    return StoreFailure(err);
  }
  std::string line = fmt::format("uploader task marking measurement `{}`", Short(uuid));
  if (v == schema::kValidationTrashed) {
    log::I(line, " as trashed");
  } else if (v == schema::kValidationRemoved) {
    log::I(line, " as removed");
  } else if (v == schema::kValidationBroken) {
    log::W(line, " as broken");
  }
  return {};
}

namespace {
// Changes the caller's record before the store, so `m` carries the new validation even when the
// write fails and a store failure comes back. It touches `m` directly, so it belongs on the thread
// that owns the record, not in a result hook.
Error MarkRecord(const Context& ctx, model::Database& db, schema::Measurement& m, const schema::Validation& v) {
  m.Validation = v;
  return WriteMark(ctx, db, m.UUID, v);
}
}  // namespace

Error Handle404AsTrashed(const Context& ctx, model::Database& db, schema::Measurement& m) {
  return MarkRecord(ctx, db, m, schema::kValidationTrashed);
}

Error Handle404AsRemoved(const Context& ctx, model::Database& db, schema::Measurement& m) {
  return MarkRecord(ctx, db, m, schema::kValidationRemoved);
}

Error Handle400AsBroken(const Context& ctx, model::Database& db, schema::Measurement& m) {
  return MarkRecord(ctx, db, m, schema::kValidationBroken);
}

}  // namespace vantrel::task

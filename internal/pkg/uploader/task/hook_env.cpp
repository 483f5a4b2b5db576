/*
 * Gives the result hooks of the executor their common way to act on a server reply. Hooks report
 * success through Connected and write through Mark or Update; the calling task runs ApplyMark
 * after the command has returned, which is how a hook's mark reaches the caller's record.
 */
#include "internal/pkg/uploader/task/hook_env.h"

#include <fmt/format.h>

#include "internal/pkg/uploader/task/store_failure.h"

namespace vantrel::task {

int64_t ServerStatus(const Error& err) {
  const auto* reply = As<command::CorvaneServerResponseError>(err);
  return reply ? reply->StatusCode : 0;
}

std::string Short(const Uuid& uuid) { return uuid.String().substr(0, 8); }

void HookEnv::Connected(uint32_t upload_size) const {
  if (emitter) emitter->Emit(State{.Connected = true, .UploadSize = upload_size, .Error = {}});
}

Error HookEnv::Mark(const schema::Validation& v) const {
  *mark = v;
  return WriteMark(ctx, *db, measurement, v);
}

Error HookEnv::Update(const schema::MeasurementUpdate& update) const {
  return StoreFailure(db->Measurement()->Update(ctx, measurement, update));
}

Error WithStoreFailure(const Error& reply_err, const Error& store_err) {
  // The reply comes first in the join and lends its message, while FindStoreFailure can still
  // reach the store's error among the causes.
  return Error::Join({reply_err, StoreFailure(store_err)}, reply_err.Message());
}

void HookEnv::ApplyMark(schema::Measurement& m) const {
  if (*mark) m.Validation = **mark;
}

}  // namespace vantrel::task

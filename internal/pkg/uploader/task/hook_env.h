// What every result hook of the executor captures: copies of the shared
// pieces it needs, never a reference into the calling task's stack. The
// hook runs on the client's request worker; what it leaves for the calling
// task (the validation mark, a reply's findings) sits in shared slots that
// the caller reads once the command has returned.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "internal/pkg/uploader/task/state.h"
#include "pkg/corvane/command/server_response_error.h"
#include "pkg/model/database.h"
#include "pkg/model/schema/schema.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::task {

// The status of a server reply, 0 for any other error (and for none).
int64_t ServerStatus(const Error& err);

// Writes validation `v` of measurement `uuid` (a change set holding only the
// validation) and logs the mark. A failed write is a store failure.
Error WriteMark(const Context& ctx, model::Database& db, const Uuid& uuid, const schema::Validation& v);

// The reply's error `reply_err`, carrying also the store failure
// `store_err` met while acting on the reply (a mark that could not be
// written): the text and the status stay the reply's.
Error WithStoreFailure(const Error& reply_err, const Error& store_err);

// A change set of a measurement that holds only `field`, set to `value`.
template <class T, class V>
schema::MeasurementUpdate Only(std::optional<T> schema::MeasurementUpdate::*field, V value) {
  schema::MeasurementUpdate u;
  u.*field = T(value);
  return u;
}

// The first 8 characters of a UUID's text, as log lines show it.
std::string Short(const Uuid& uuid);

struct HookEnv {
  std::shared_ptr<model::Database> db;
  std::shared_ptr<StateEmitter> emitter;  // may be null
  // The operation's context without its cancellation: a write that follows
  // a server reply always runs to its end.
  Context ctx;
  Uuid measurement;
  // The mark a hook gave the measurement, for the caller's record.
  std::shared_ptr<std::optional<schema::Validation>> mark;

  void Connected(uint32_t upload_size = 0) const;
  // Notes `v` for the caller's record (also when the write then fails),
  // writes it and logs it.
  Error Mark(const schema::Validation& v) const;
  // Writes the change set of the measurement; a failure is a store failure.
  Error Update(const schema::MeasurementUpdate& update) const;
  // Once the command has returned: gives the record the hook's mark.
  void ApplyMark(schema::Measurement& m) const;
};

}  // namespace vantrel::task

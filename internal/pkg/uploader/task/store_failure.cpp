/*
 * Marks errors of the store with a private payload type and finds them again by a depth-first
 * search through their causes. Marking an error twice adds no second layer, and its text is kept.
 */
#include "internal/pkg/uploader/task/store_failure.h"

#include <utility>

namespace vantrel::task {

namespace {

// The payload of a marked error.
struct StoreFailureMark {};

}  // namespace

Error StoreFailure(Error err) {
  if (!err || err.Payload<StoreFailureMark>()) return err;
  // The text is copied before `err` is moved into the new error as its cause.
  std::string text = err.Message();
  return Error::WithPayload(StoreFailureMark{}, std::move(text), std::move(err));
}

Error FindStoreFailure(const Error& err) {
  if (!err) return {};
  if (err.Payload<StoreFailureMark>()) return err;
  for (const Error& cause : err.Causes()) {
    if (Error found = FindStoreFailure(cause)) return found;
  }
  return {};
}

}  // namespace vantrel::task

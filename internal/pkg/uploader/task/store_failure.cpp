/*
 * Marks an error by wrapping it with a private payload type, and finds the mark again by searching
 * the error and its causes, so added context does not hide it. The two marks are distinct types,
 * so a search for one never matches the other.
 */
#include "internal/pkg/uploader/task/store_failure.h"

#include <utility>

namespace vantrel::task {

namespace {

// The payloads of the two marks.
struct StoreFailureMark {};
struct MeasurementFailureMark {};

template <class Mark>
Error MarkAs(Error err) {
  if (!err || err.Payload<Mark>()) return err;
  std::string text = err.Message();
  return Error::WithPayload(Mark{}, std::move(text), std::move(err));
}

template <class Mark>
Error FindMarked(const Error& err) {
  if (!err) return {};
  if (err.Payload<Mark>()) return err;
  // Depth-first: when several causes of a joined error are marked, the first one reached is
  // returned.
  for (const Error& cause : err.Causes()) {
    if (Error found = FindMarked<Mark>(cause)) return found;
  }
  return {};
}

}  // namespace

Error StoreFailure(Error err) { return MarkAs<StoreFailureMark>(std::move(err)); }

Error FindStoreFailure(const Error& err) { return FindMarked<StoreFailureMark>(err); }

Error MeasurementFailure(Error err) { return MarkAs<MeasurementFailureMark>(std::move(err)); }

Error FindMeasurementFailure(const Error& err) { return FindMarked<MeasurementFailureMark>(err); }

}  // namespace vantrel::task

/*
 * Sorts errors by the typed payloads and sentinel errors they carry, and builds the error text for
 * a refused connection.
 */
#include "pkg/corvane/command/failure.h"

#include "pkg/corvane/command/server_response_error.h"
#include "platform/context.h"
#include "platform/http/transport.h"

namespace vantrel::command {

Failure Classify(const Error& err) {
  if (!err) return Failure::kNone;
  if (As<CorvaneServerResponseError>(err)) return Failure::kServerReply;
  if (Is(err, kErrCanceled) || Is(err, kErrDeadlineExceeded)) return Failure::kCanceledOrTimedOut;
  if (const auto* t = As<http::TransportError>(err)) {
    // The kind is tested before the refusal, so a time-out that also names a refusal counts as a
    // time-out.
    if (t->kind == http::FailureKind::kTimeout || t->kind == http::FailureKind::kCanceled) {
      return Failure::kCanceledOrTimedOut;
    }
    if (t->refusal != http::Refusal::kNone) return Failure::kRefused;
  }
  return Failure::kOther;
}

Error RefusedConnection(std::string_view server_url, const Error& err) {
  const auto* t = As<http::TransportError>(err);
  // Without a transport payload the whole message of the error stands in for the detail.
  return Error::Wrap(err, fmt::format("cannot use corvane server '{}': {}", server_url, t ? t->detail : err.Message()));
}

}  // namespace vantrel::command

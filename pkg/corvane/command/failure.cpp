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
    if (t->kind == http::FailureKind::kTimeout || t->kind == http::FailureKind::kCanceled) {
      return Failure::kCanceledOrTimedOut;
    }
  }
  return Failure::kOther;
}

}  // namespace vantrel::command

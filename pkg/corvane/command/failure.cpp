#include "pkg/corvane/command/failure.h"

#include <string>

#include "pkg/corvane/command/server_response_error.h"
#include "platform/context.h"
#include "platform/http/transport.h"

namespace vantrel::command {
namespace {

// Marks a server reply that refuses the caller for good.
struct RefusedReply {
  std::string detail;  // the cause without the request, as the run's error ends
};

}  // namespace

Failure Classify(const Error& err) {
  if (!err) return Failure::kNone;
  if (As<RefusedReply>(err)) return Failure::kRefused;
  if (As<CorvaneServerResponseError>(err)) return Failure::kServerReply;
  if (Is(err, kErrCanceled) || Is(err, kErrDeadlineExceeded)) return Failure::kCanceledOrTimedOut;
  if (const auto* t = As<http::TransportError>(err)) {
    if (t->kind == http::FailureKind::kTimeout || t->kind == http::FailureKind::kCanceled) {
      return Failure::kCanceledOrTimedOut;
    }
    if (t->refusal != http::Refusal::kNone) return Failure::kRefused;
  }
  return Failure::kOther;
}

Error RefusedVersionInquiry(const Error& err) {
  const auto* reply = As<CorvaneServerResponseError>(err);
  if (!reply || reply->StatusCode < 400 || reply->StatusCode >= 500) return {};
  // A time-out, a conflict or a request rate the server cannot take now.
  if (reply->StatusCode == 408 || reply->StatusCode == 409 || reply->StatusCode == 429) return {};
  // The reply body (often a page of HTML) stays out of the one line.
  const int status = static_cast<int>(reply->StatusCode);
  std::string detail = fmt::format("version request refused: {} {}", status, http::StatusText(status));
  while (!detail.empty() && detail.back() == ' ') detail.pop_back();
  std::string text = fmt::format("{}: {}", detail, err.Message());
  return Error::WithPayload(RefusedReply{std::move(detail)}, std::move(text), err);
}

Error RefusedConnection(std::string_view server_url, const Error& err) {
  std::string cause = err.Message();
  if (const auto* t = As<http::TransportError>(err)) {
    cause = t->detail;
  } else if (const auto* r = As<RefusedReply>(err)) {
    cause = r->detail;
  }
  return Error::Wrap(err, fmt::format("cannot use corvane server '{}': {}", server_url, cause));
}

}  // namespace vantrel::command

#include "pkg/corvane/command/failure.h"

#include <gtest/gtest.h>

#include "pkg/corvane/command/server_response_error.h"
#include "platform/context.h"
#include "platform/http/transport.h"

namespace vantrel::command {
namespace {

Error Transport(http::FailureKind kind, Error cause = {}) {
  return Error::WithPayload(http::TransportError{kind}, "Post \"http://127.0.0.1/x\": failed", std::move(cause));
}

TEST(CommandFailureTest, ClassesOfFailures) {
  struct Case {
    const char* name;
    Error err;
    Failure want;
  };
  const Case cases[] = {
      {"none", Error(), Failure::kNone},
      {"server reply", NewCorvaneServerResponseError("GET /x", 503, "busy"), Failure::kServerReply},
      {"context canceled", kErrCanceled, Failure::kCanceledOrTimedOut},
      {"deadline, wrapped", Error::Wrap(kErrDeadlineExceeded, "waiting"), Failure::kCanceledOrTimedOut},
      {"request time-out", Transport(http::FailureKind::kTimeout), Failure::kCanceledOrTimedOut},
      {"request canceled", Transport(http::FailureKind::kCanceled, kErrCanceled), Failure::kCanceledOrTimedOut},
      {"connection refused", Transport(http::FailureKind::kConnectionRefused), Failure::kOther},
      {"tls", Transport(http::FailureKind::kTls), Failure::kOther},
      {"undecodable reply", Error::New("invalid character"), Failure::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Classify(c.err), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::command

/*
 * Checks how errors are sorted into failure classes and how a refusal becomes the line that ends a
 * run. Errors are built by hand, with no network involved, and go through Classify directly or
 * first through RefusedVersionInquiry and RefusedConnection. Classifying again after each wrapping
 * step shows that the class survives added text.
 */
#include "pkg/corvane/command/failure.h"

#include <gtest/gtest.h>

#include "pkg/corvane/command/server_response_error.h"
#include "platform/context.h"
#include "platform/http/transport.h"

namespace vantrel::command {
namespace {

// Only the kind is set; the refusal keeps its default, which is why the plain TLS case below
// expects kOther.
Error Transport(http::FailureKind kind, Error cause = {}) {
  return Error::WithPayload(http::TransportError{kind}, "Post \"http://127.0.0.1/x\": failed", std::move(cause));
}

TEST(CommandFailureTest, ClassesOfFailures) {
  struct Case {
    const char* name;
    Error err;
    Failure want;
  };
  // The time-out case has no cause, so it is recognised by its transport kind alone. The deadline
  // case has no transport payload and is found through the wrapping instead.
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

// A refusal that no retry mends is its own class, also wrapped, and the
// run's error names the server and the cause, whatever the request was.
TEST(CommandFailureTest, RefusedConnectionsNameTheServer) {
  // Same kind as the plain TLS case, but with a refusal set, and that alone moves it to kRefused.
  // The detail omits the request and its URL, which the full message contains.
  const Error refused = Error::WithPayload(
      http::TransportError{http::FailureKind::kTls, http::Refusal::kClientCertificate,
                           "tls: the server requires a client certificate"},
      "Post \"https://corvane.example/api/v1/projects/p/measurements/m\": tls: the server requires a client "
      "certificate");
  EXPECT_EQ(Classify(refused), Failure::kRefused);
  EXPECT_EQ(Classify(Errorf("sequence sync errors (1/2 failed): {}", refused)), Failure::kRefused);

  const Error line = RefusedConnection("https://corvane.example", refused);
  // The cause comes from the transport detail, not from the message, so the measurement path does
  // not appear here.
  EXPECT_EQ(line.Message(), "cannot use corvane server 'https://corvane.example': tls: the server requires a client "
                            "certificate");
  EXPECT_EQ(Classify(line), Failure::kRefused);
}

// The version inquiry needs no token and comes first: a 4xx reply to it,
// other than one that may pass, refuses the caller for good, and the run's
// line names the status without the reply body.
TEST(CommandFailureTest, RefusedVersionInquiries) {
  struct Case {
    Error err;
    std::string line;  // of RefusedConnection; empty: no refusal
  };
  // The body spans two lines, so the exact comparison below would fail if any of it reached the
  // final line.
  auto reply = [](int64_t status) {
    return NewCorvaneServerResponseError("GET /v1/version", status, "<html>\n</html>");
  };
  // Both edges of the 4xx range are covered: 400 and 499 refuse, 302 and 500 do not. Status 499
  // has no standard reason phrase, so the blank left after the number is trimmed. The last two
  // entries hold no server reply at all and therefore give no refusal.
  const Case cases[] = {
      {reply(400), "version request refused: 400 Bad Request"},
      {reply(401), "version request refused: 401 Unauthorized"},
      {reply(403), "version request refused: 403 Forbidden"},
      {reply(404), "version request refused: 404 Not Found"},
      {reply(499), "version request refused: 499"},
      {Errorf("wrapped: {}", reply(400)), "version request refused: 400 Bad Request"},
      {reply(408), ""},
      {reply(409), ""},
      {reply(429), ""},
      {reply(500), ""},
      {reply(302), ""},
      {Transport(http::FailureKind::kConnectionRefused), ""},
      {Error(), ""},
  };
  for (const Case& c : cases) {
    // The cases have no names, so a failed check is identified by the message of its input error.
    SCOPED_TRACE(c.err.Message());
    const Error refused = RefusedVersionInquiry(c.err);
    if (c.line.empty()) {
      EXPECT_FALSE(refused);
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(Classify(refused), Failure::kRefused);
    // The original reply stays reachable under the refusal. Classify still gives kRefused because
    // it looks for the refusal before the server reply.
    EXPECT_TRUE(As<CorvaneServerResponseError>(refused));
    const Error line = RefusedConnection("http://corvane.example", refused);
    EXPECT_EQ(line.Message(), "cannot use corvane server 'http://corvane.example': " + c.line);
    EXPECT_EQ(Classify(line), Failure::kRefused);
  }
}

}  // namespace
}  // namespace vantrel::command

/*
 * Checks that the wrapper goes by the numeric status of a reply and leaves other errors as they
 * are.
 */
#include "pkg/corvane/command/server_response_error.h"

#include <gtest/gtest.h>

#include "pkg/openapi/corvane/response.h"

namespace vantrel::command {
namespace {

TEST(ServerResponseErrorTest, WrapsRepliesByTheirStatusCode) {
  // The text looks like a status line but has no reply payload, so it must not be taken for a
  // server answer.
  const Error plain = Error::New("404 Not Found");
  const Error cancelled = Errorf("Get \"http://127.0.0.1:1/api\": {}", kErrCanceled);
  struct Case {
    const char* name;
    Error err;
    int64_t code;  // 0: passed unchanged
    std::string body;
  };
  // Status 302 lies at or above the limit of 300 and is wrapped; the decode failure has status 0
  // and is not.
  const Case cases[] = {
      {"standard phrase", openapi::GenericOpenAPIError("{\"m\":1}", "404 Not Found", 404).AsError(), 404, "{\"m\":1}"},
      // A proxy's own reason phrase does not hide the server's answer.
      {"other phrase", openapi::GenericOpenAPIError("busy", "503 Busy Right Now", 503).AsError(), 503, "busy"},
      {"no phrase", openapi::GenericOpenAPIError("", "429", 429).AsError(), 429, ""},
      {"redirect", openapi::GenericOpenAPIError("", "302 Found", 302).AsError(), 302, ""},
      // An undecodable 2xx reply carries its body but is no server error.
      {"decode failure", openapi::GenericOpenAPIError("x", "undefined response type", 0).AsError(), 0, ""},
      {"text alone", plain, 0, ""},
      {"transport", cancelled, 0, ""},
  };
  for (const Case& c : cases) {
    Error got = WrapCorvaneServerResponseError("GET /v1/version", c.err);
    const auto* reply = As<CorvaneServerResponseError>(got);
    if (c.code == 0) {
      EXPECT_TRUE(got.SameAs(c.err)) << c.name;
      EXPECT_EQ(reply, nullptr) << c.name;
      continue;
    }
    // ASSERT leaves the test on a null pointer, which the checks below would otherwise read
    // through.
    ASSERT_NE(reply, nullptr) << c.name;
    EXPECT_EQ(reply->RequestText, "GET /v1/version") << c.name;
    EXPECT_EQ(reply->StatusCode, c.code) << c.name;
    EXPECT_EQ(reply->Body, c.body) << c.name;
    // An empty body leaves a blank at the end: the 429 case gives "GET /v1/version 429 ".
    EXPECT_EQ(got.Message(), "GET /v1/version " + std::to_string(c.code) + " " + c.body) << c.name;
  }
  EXPECT_FALSE(WrapCorvaneServerResponseError("GET /v1/version", Error{}));
  // The cause must still be found in an error that passes through.
  EXPECT_TRUE(Is(WrapCorvaneServerResponseError("x", cancelled), kErrCanceled));
}

}  // namespace
}  // namespace vantrel::command

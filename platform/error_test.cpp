/*
 * Checks error texts and the two searches through causes: Is by identity, As by payload type.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

struct StatusPayload {
  int code;
};

TEST(ErrorTest, NilAndTexts) {
  Error nil;
  EXPECT_FALSE(nil);
  EXPECT_EQ(nil.Message(), "<nil>");
  Error base = Error::New("disk full");
  Error wrapped = Errorf("failed to save '{}': {}", "a.json", base);
  EXPECT_EQ(wrapped.Message(), "failed to save 'a.json': disk full");
  EXPECT_TRUE(wrapped.Unwrap().SameAs(base));
  EXPECT_EQ(fmt::format("{}", wrapped), wrapped.Message());
  // No Error argument: nothing is wrapped.
  EXPECT_FALSE(Errorf("count {}", 3).Unwrap());
}

TEST(ErrorTest, IsFollowsChainsAndJoins) {
  Error sentinel = Error::New("not found");
  Error other = Error::New("not found");  // same text, other identity
  // Two levels deep: chain wraps the inner error, which wraps sentinel.
  Error chain = Errorf("outer: {}", Errorf("inner: {}", sentinel));
  EXPECT_TRUE(Is(chain, sentinel));
  EXPECT_FALSE(Is(chain, other));
  // The sentinel sits under the second cause, so the search has to go on after "a" fails to match.
  Error joined = Error::Join({Error::New("a"), chain}, "2 errors");
  EXPECT_TRUE(Is(joined, sentinel));
  EXPECT_TRUE(Is(Error{}, Error{}));
  EXPECT_FALSE(Is(Error{}, sentinel));
}

TEST(ErrorTest, AsFindsPayloadAlongChain) {
  Error reply = Error::WithPayload(StatusPayload{503}, "503 Service Unavailable");
  Error wrapped = Errorf("create failed: {}", reply);
  // The pointer leads into the payload that reply and wrapped share, so it is valid while either
  // lives.
  const StatusPayload* p = As<StatusPayload>(wrapped);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->code, 503);
  // The type must match exactly; asking for int does not find a struct that holds one.
  EXPECT_EQ(As<int>(wrapped), nullptr);
  EXPECT_EQ(As<StatusPayload>(Error::New("x")), nullptr);
}

}  // namespace
}  // namespace vantrel

#include "pkg/api/error.h"

#include <gtest/gtest.h>

namespace vantrel::api {
namespace {

TEST(ApiErrorTest, ValueDoesNotFollowTheRule) {
  struct Case {
    Error err;
    std::string detail;
  };
  const Case cases[] = {
      {NewValueDoesNotFollowTheRuleError("priority", "fast", "oneof"),
       "'fast' does not follow the rule for 'priority' (oneof)"},
      {NewValueDoesNotFollowTheRuleError("priority", std::nullopt, "oneof"),
       "does not follow the rule for 'priority' (oneof)"},
      {NewValueDoesNotFollowTheRuleError("upload_request_size", int64_t{12}, "[ 1024 .. 2147483647 ]"),
       "'12' does not follow the rule for 'upload_request_size' ([ 1024 .. 2147483647 ])"},
      {NewValueDoesNotFollowTheRuleError("upload_bitrate_limit", std::optional<int64_t>(0), "[ 1 .. ]"),
       "'0' does not follow the rule for 'upload_bitrate_limit' ([ 1 .. ])"},
      {NewValueDoesNotFollowTheRuleError("upload_bitrate_limit", std::optional<int64_t>(), "[ 1 .. ]"),
       "does not follow the rule for 'upload_bitrate_limit' ([ 1 .. ])"},
      {NewValuesDoNotFollowTheRuleError({}, {}, "r"), "do not follow the rule (r)"},
      {NewValuesDoNotFollowTheRuleError({"a", "b"}, {"x.pem", "y.pem"}, "r"),
       "'x.pem', 'y.pem' do not follow the rule for 'a', 'b' (r)"},
      {NewValuesDoNotFollowTheRuleError({"a"}, {}, "r"), "do not follow the rule for 'a' (r)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.err.Message(), c.detail);
    const ErrorDetails* d = DetailsOf(c.err);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Title, "Invalid request body");
    EXPECT_EQ(d->Status, 400);
    EXPECT_EQ(d->Detail, c.detail);
  }
}

TEST(ApiErrorTest, InstanceNamesTheCallersLineRelativeToTheRoot) {
  int line = __LINE__ + 1;
  Error err = NewValueDoesNotFollowTheRuleError("f", 1, "r");
  EXPECT_EQ(DetailsOf(err)->Instance, "/pkg/api/error_test.cpp#" + std::to_string(line));
  // Still found when wrapped.
  EXPECT_NE(DetailsOf(Errorf("config: {}", err)), nullptr);
  EXPECT_EQ(RelativeSourcePath("/elsewhere/x.cpp"), "/elsewhere/x.cpp");
}

}  // namespace
}  // namespace vantrel::api

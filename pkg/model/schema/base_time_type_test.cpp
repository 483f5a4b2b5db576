/*
 * Checks that both parse functions accept the exact text of each type and refuse near misses with
 * their own wording. Accepted texts must give back the constant they came from. Refused ones must
 * carry the full message, including the offending text.
 */
#include "pkg/model/schema/base_time_type.h"

#include <gtest/gtest.h>

namespace vantrel::schema {
namespace {

TEST(BaseTimeTypeTest, ParsesTheFiveTypesExactly) {
  for (auto t : {kBaseTimeTypePeripheralRtc, kBaseTimeTypeEdgeRtc, kBaseTimeTypeNtp,
                 kBaseTimeTypeGps, kBaseTimeTypeManual}) {
    auto parsed = ParseBaseTimeType(t.text);
    ASSERT_TRUE(parsed) << t.text;
    EXPECT_EQ(*parsed, t);
    auto must = MustParseBaseTimeType(t.text);
    ASSERT_TRUE(must) << t.text;
    EXPECT_EQ(*must, t);
  }
}

TEST(BaseTimeTypeTest, RefusesOtherTexts) {
  struct Case {
    std::string text;
    std::string parse_error;
    std::string must_error;
  };
  // The rows cover wrong case, empty text, the undefined constant's text and a leading blank,
  // which is not trimmed and so shows as two blanks in the message.
  const Case cases[] = {
      {"gps", "invalid base time type: gps", "unexpected base time type: gps"},
      {"", "invalid base time type: ", "unexpected base time type: "},
      {"BASETIME_UNDEFINED", "invalid base time type: BASETIME_UNDEFINED",
       "unexpected base time type: BASETIME_UNDEFINED"},
      {" NTP", "invalid base time type:  NTP", "unexpected base time type:  NTP"},
      // Only the first "invalid" is replaced.
      {"invalid", "invalid base time type: invalid", "unexpected base time type: invalid"},
  };
  for (const auto& c : cases) {
    auto parsed = ParseBaseTimeType(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().Message(), c.parse_error);
    // Shows how a caller gets the undefined type from a failed parse.
    EXPECT_EQ(parsed.value_or(kBaseTimeTypeUndefined), kBaseTimeTypeUndefined);
    auto must = MustParseBaseTimeType(c.text);
    ASSERT_FALSE(must) << c.text;
    EXPECT_EQ(must.error().Message(), c.must_error);
  }
}

}  // namespace
}  // namespace vantrel::schema

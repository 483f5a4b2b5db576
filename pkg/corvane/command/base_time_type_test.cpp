/*
 * Checks the base-time mapping from both sides: five stored types with their server type, priority
 * and name, and four texts that must come back as an error.
 */
#include "pkg/corvane/command/base_time_type.h"

#include <gtest/gtest.h>

namespace vantrel::command {
namespace {

TEST(BaseTimeTypeTest, MapsStoredTypesToTheServers) {
  struct Case {
    const char* stored;
    const char* server;
    int32_t priority;
    const char* name;
  };
  const Case cases[] = {
      {"PERIPHERAL_RTC", "undefined", 10, "peripheral_rtc"}, {"EDGE_RTC", "edge_rtc", 20, "edge_rtc"},
      {"NTP", "ntp", 30, "ntp"},                             {"GPS", "gps", 40, "gps"},
      {"MANUAL", "manual", 60, "manual"},
  };
  for (const Case& c : cases) {
    auto got = MustParseBaseTimeType(schema::BaseTimeType{c.stored});
    ASSERT_TRUE(got) << c.stored << ": " << got.error().Message();
    EXPECT_EQ(got->Type.String(), c.server) << c.stored;
    EXPECT_EQ(got->Priority, c.priority) << c.stored;
    EXPECT_EQ(got->Name, c.name) << c.stored;
  }
}

TEST(BaseTimeTypeTest, RefusesTypesWithoutServerTypeAsAnError) {
  // "ntp" is refused although "NTP" is accepted, so the lookup is case-sensitive. The lower-case
  // name in a result therefore can't be parsed again.
  for (const char* stored : {"BASETIME_UNDEFINED", "", "ntp", "SOMETHING"}) {
    auto got = MustParseBaseTimeType(schema::BaseTimeType{stored});
    ASSERT_FALSE(got) << stored;
    // The quotes stay even for empty text, which gives: unsupported base time type "".
    EXPECT_EQ(got.error().Message(), std::string("unsupported base time type \"") + stored + "\"");
  }
}

}  // namespace
}  // namespace vantrel::command

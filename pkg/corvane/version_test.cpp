/*
 * Runs version texts through the public class and checks how they rank. Two tables cover the 2.5.0
 * minimum and the 2.9.0 threshold, and single assertions cover precedence between prereleases,
 * build metadata and very long numbers.
 */
#include "pkg/corvane/version.h"

#include <gtest/gtest.h>

namespace vantrel::corvane {
namespace {

TEST(VersionTest, PassesTheMinimumCheck) {
  struct Case {
    const char* version;
    bool supported;
  };
  // "2.5.0-rc.1" passes because a prerelease that ends the text is dropped; "2.5.0-rc.1+b7" keeps
  // it and so ranks below 2.5.0.
  const Case cases[] = {
      {"2.5.0", true},        {"v2.5.0", true},     {"vv2.5.0", true},     {"2.5", true},
      {"2.5.0-rc.1", true},   {"3", true},          {"2.10.0", true},      {"2.5.0+build.7", true},
      {"2.4.9", false},       {"2.5.0-rc.1+b7", false}, {"2.05.0", false}, {"abc", false},
      {"", false},            {"2.5-rc.1", false},  {"2.5.0-", false},     {"2.5.0-01", false},
      {"2.5.0.1", false},     {" 2.5.0", false},    {"2.5.0+", false},
  };
  for (const Case& c : cases) {
    Version v{c.version};
    bool supported = v.IsValid() && !v.LessThan("2.5.0");
    EXPECT_EQ(supported, c.supported) << c.version;
  }
}

TEST(VersionTest, StreamUploadThreshold) {
  struct Case {
    const char* version;
    bool below;
  };
  // "not-a-version" counts as below because an invalid version ranks under every valid one.
  const Case cases[] = {
      {"2.9.0", false},  {"2.10.0", false},       {"v2.9.0-beta", false},    {"10.0.0", false},
      {"2.8.12", true},  {"2.9.0-beta+x", true},  {"not-a-version", true},   {"2.9.0-alpha.1+b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Version{c.version}.LessThan("2.9.0"), c.below) << c.version;
  }
}

TEST(VersionTest, PrecedenceOfPrereleasesAndHugeNumbers) {
  // Both keep their prerelease because build metadata follows.
  EXPECT_TRUE(Version{"1.0.0-alpha+a"}.LessThan("1.0.0-alpha.1+a"));
  // A numeric identifier ranks below an alphanumeric one, so 1 comes before beta.
  EXPECT_TRUE(Version{"1.0.0-alpha.1+a"}.LessThan("1.0.0-alpha.beta+a"));
  // Compared as numbers; as plain text "11" would sort before "2".
  EXPECT_TRUE(Version{"1.0.0-beta.2+a"}.LessThan("1.0.0-beta.11+a"));
  EXPECT_TRUE(Version{"1.0.0-rc.1+a"}.LessThan("1.0.0"));
  EXPECT_FALSE(Version{"1.0.0+a"}.LessThan("1.0.0+b"));  // build metadata is ignored
  // Twenty digits against twenty-one, both too large for 64 bits: the shorter number is the
  // smaller.
  EXPECT_TRUE(Version{"99999999999999999999.0.0"}.LessThan("100000000000000000000.0.0"));
  EXPECT_FALSE(Version{"bad"}.LessThan("also bad"));
  EXPECT_FALSE(Version{"1.0.0"}.LessThan("bad"));
}

}  // namespace
}  // namespace vantrel::corvane

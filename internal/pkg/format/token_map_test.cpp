/*
 * Checks how a TokenMap picks a token for a server URL and that its formatted text hides the
 * tokens.
 */
#include "internal/pkg/format/token_map.h"

#include <gtest/gtest.h>

namespace vantrel::format {
namespace {

ServerToken Entry(const std::string& pattern, const std::string& token) {
  return {std::make_shared<const re2::RE2>(pattern), token};
}

// The https URL fits both the first and second pattern; list order decides, not how exact the
// pattern is. "example" also shows that a match may start in mid-text.
TEST(TokenMapTest, FirstMatchAnywhereWins) {
  TokenMap m;
  m.Tokens = {Entry("example", "general"), Entry("^https://corvane\\.example:8443$", "exact"),
              Entry("other", "other-token")};
  EXPECT_EQ(m.Get("https://corvane.example:8443"), "general");
  EXPECT_EQ(m.Get("http://other:80"), "other-token");
  EXPECT_EQ(m.Get("http://nomatch"), std::nullopt);
  // An empty map gives no token rather than an error.
  EXPECT_EQ(TokenMap{}.Get("http://x"), std::nullopt);
}

TEST(TokenMapTest, FormattingNeverShowsTheToken) {
  TokenMap m;
  m.Tokens = {Entry("example", "s3cr3t-token"), Entry(".*", "another-secret")};
  std::string text = fmt::format("{}", m);
  EXPECT_EQ(text, "{Tokens:[{ServerURLRegex:example Token:<redacted>} {ServerURLRegex:.* Token:<redacted>}]}");
  // A single entry formatted alone must hide its token too, not just the whole map.
  EXPECT_EQ(fmt::format("{}", m.Tokens[0]).find("s3cr3t"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::format

/*
 * Passes argument lists through the command framework and checks the token map that comes out, so
 * flag parsing and map building are tested together. One test covers entry order and lookup, the
 * other the exact error texts.
 */
#include "internal/app/vantrel/flag/token_flags.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "internal/pkg/cli/testing.h"

namespace vantrel::app::flag {
namespace {

// The map's result leaves the action through `got`, and the action itself reports success even
// when building failed. `err` is therefore set only when the run fails outside the map building;
// both kinds of failure reach the caller as a failed Result.
Result<format::TokenMap> Build(std::vector<std::string> args) {
  Result<format::TokenMap> got;
  Error err = internal::cli::RunWithFlags({NewCorvaneApiTokenFlag(), NewCorvaneApiTokenWithServerURLFlag()},
                                          std::move(args), [&](const internal::cli::CommandContext& ctx) {
                                            got = NewCorvaneApiTokens(ctx);
                                            return Error{};
                                          });
  if (err) return Fail(err);
  return got;
}

// The variable is cleared first because an inherited value would supply `api-token` and add an
// entry to the second map.
TEST(TokenFlagsTest, BuildsTheMapInOrder) {
  ::unsetenv("AGENT_CORVANE_API_TOKEN");
  // The default token comes last whatever the order on the command line.
  auto m = Build({"--api-token", "dflt", "--explicit-api-token", "zz=b=c", "--explicit-api-token", "example=tok"});
  ASSERT_TRUE(m) << m.error().Message();
  ASSERT_EQ(m->Tokens.size(), 3u);
  EXPECT_EQ(m->Tokens[0].ServerURLRegex->pattern(), "zz");
  EXPECT_EQ(m->Tokens[0].Token, "b=c") << "the token keeps every further '='";
  EXPECT_EQ(m->Tokens[2].ServerURLRegex->pattern(), ".*");
  EXPECT_EQ(m->Get("https://example.com"), "tok");
  // This URL matches both "zz" and "example"; "zz" was given first, so its token is returned.
  EXPECT_EQ(m->Get("https://zz.example.com"), "b=c") << "first match wins";
  EXPECT_EQ(m->Get("https://other.org"), "dflt");

  // An empty pattern matches every URL; a token may be empty.
  auto e = Build({"--explicit-api-token", "=x", "--explicit-api-token", "y="});
  ASSERT_TRUE(e);
  // The empty pattern stands ahead of "y", so it would win even for a URL containing "y".
  EXPECT_EQ(e->Get("http://anything"), "x");
  EXPECT_EQ(e->Tokens[1].Token, "");
}

TEST(TokenFlagsTest, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // An empty `--api-token` gives the same error as no flags at all. "(=t" splits into the pattern
  // "(" and the token "t"; the end of that message is RE2's own wording, so this case depends on
  // the library's text.
  std::vector<Case> cases = {
      {{}, "invalid 'api-token' and 'explicit-api-token': ether must be set"},
      {{"--api-token", ""}, "invalid 'api-token' and 'explicit-api-token': ether must be set"},
      {{"--explicit-api-token", "novalue"}, "invalid 'explicit-api-token': must be <key>=<value>"},
      // Split at the comma by the framework: "a" has no "=".
      {{"--explicit-api-token", "a,b=c"}, "invalid 'explicit-api-token': must be <key>=<value>"},
      {{"--explicit-api-token", "(=t"}, "invalid 'explicit-api-token' server-url regex: missing ): ("},
  };
  for (const Case& c : cases) {
    auto m = Build(c.args);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace vantrel::app::flag

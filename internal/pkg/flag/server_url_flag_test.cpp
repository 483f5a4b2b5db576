/*
 * Runs a table of command lines through the server URL flag and its getter. The environment
 * variable is cleared first, since it could otherwise supply a value to the case without
 * arguments.
 */
#include "internal/pkg/flag/server_url_flag.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "internal/pkg/cli/testing.h"

namespace vantrel::flag {
namespace {

TEST(ServerUrlFlagTest, DropsOneTrailingSlashAndChecks) {
  ::unsetenv("AGENT_CORVANE_SERVER_URL");
  struct Case {
    std::vector<std::string> args;
    std::string want;  // the URL, or the error text
    bool ok;
  };
  // A lone "/" ends up as the empty URL and is accepted, while the double slash still has one left
  // after trimming and fails.
  std::vector<Case> cases = {
      {{"--server-url", "https://corvane.example.com/"}, "https://corvane.example.com", true},
      {{"--server-url", "http://127.0.0.1:8080"}, "http://127.0.0.1:8080", true},
      {{}, "", true},
      {{"--server-url", "/"}, "", true},
      {{"--server-url", "http://x//"}, "invalid 'server-url': must be '<scheme>://<host>[:<port>]'", false},
      {{"--server-url", "ftp://x"}, "invalid 'server-url': scheme must be 'http' or 'https'", false},
  };
  for (const Case& c : cases) {
    Result<std::string> got;
    // The run succeeds even for bad URLs, because the callback returns no error and the getter's
    // failure is kept in `got`.
    ASSERT_FALSE(internal::cli::RunWithFlags({NewCorvaneServerURLFlag(false)}, c.args,
                                             [&](const internal::cli::CommandContext& ctx) {
                                               got = GetCorvaneServerURL(ctx);
                                               return Error{};
                                             }));
    if (c.ok) {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.want);
    }
  }
}

}  // namespace
}  // namespace vantrel::flag

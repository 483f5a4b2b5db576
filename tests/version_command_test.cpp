// End-to-end tests of the hidden `corvane version` command against the fake
// server: what it prints, what it sends, and its error texts.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/fake_corvane_server.h"
#include "tests/support/process.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the real binary as a child process against a local fake server and checks its exit code,
// output streams and, on success, the logged request. Both tests go through RunVersion, which
// fixes the environment and appends the flags of the case. The failure test walks a table of cases
// that share one server, so the fault set for one case must be cleared before the next.
const std::string kBinary = VANTREL_BINARY;

// Variables of the calling shell are unset so they can't alter a result; a leftover no_proxy, for
// instance, could hide that the proxy settings were being used.
test::ProcessResult RunVersion(const std::vector<std::string>& extra) {
  test::ProcessOptions o;
  o.unset_env = {"AGENT_LOG", "AGENT_CORVANE_SERVER_URL", "VANTREL_TIMEOUT", "no_proxy", "NO_PROXY"};
  // Neither a token nor a proxy of the environment may reach the request.
  o.set_env = {{"AGENT_CORVANE_API_TOKEN", "env-token-123"},
               {"http_proxy", "http://127.0.0.1:1"},
               {"HTTP_PROXY", "http://127.0.0.1:1"}};
  std::vector<std::string> args = {"corvane", "version"};
  args.insert(args.end(), extra.begin(), extra.end());
  return test::RunProcess(kBinary, args, 30s, o);
}

TEST(VersionCommandTest, PrintsTheServersVersionWithoutSendingAToken) {
  test::FakeCorvaneServer server(test::FakeCorvaneServer::Options{.version = "2.11.3"});
  // The extra slash must not end up doubled in the path, which is compared exactly below.
  auto r = RunVersion({"--server-url", server.URL() + "/"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "2.11.3\n");
  EXPECT_EQ(r.err, "");
  auto log = server.Requests();
  // Must be an ASSERT, since log[0] is read next and an empty log has no such element.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].path, "/api/v1/version");
  EXPECT_FALSE(log[0].Header("X-Corvane-Token"));
  EXPECT_FALSE(log[0].Header("Authorization"));
}

TEST(VersionCommandTest, ErrorTexts) {
  test::FakeCorvaneServer server;
  std::string gone;
  {
    // The inner scope ends this server's life while its URL lives on in gone, for the "refused"
    // case.
    test::FakeCorvaneServer short_lived;
    gone = short_lived.URL();
  }
  struct Case {
    const char* name;
    std::optional<test::Fault> fault;
    std::vector<std::string> args;
    // Only a prefix is compared: an entry ending in a newline fixes the whole first line, one
    // ending in a colon and space leaves the detail open.
    std::string error_start;
  };
  // Longer than the 4s bound below, so a run that ignored --timeout 300ms and waited for the reply
  // would fail.
  test::Fault slow = test::Fault::Delay(5s);
  const Case cases[] = {
      {"bad url", std::nullopt, {"--server-url", "ftp://127.0.0.1"}, "invalid 'server-url': "},
      {"empty url", std::nullopt, {}, "failed to send request: "},
      {"refused", std::nullopt, {"--server-url", gone}, "failed to send request: "},
      {"404", test::Fault::Status(404), {"--server-url", server.URL()}, "request failed: received status code 404\n"},
      {"not json", test::Fault::Body(200, "<html>hi</html>", "text/html"), {"--server-url", server.URL()},
       "failed to parse JSON response: "},
      {"version not text", test::Fault::Body(200, R"({"version":5})"), {"--server-url", server.URL()},
       "failed to parse JSON response: "},
      {"unknown interface", std::nullopt, {"--server-url", server.URL(), "--interface", "nope0"},
       "failed to find network interface 'nope0': "},
      {"loopback interface", std::nullopt, {"--server-url", server.URL(), "--interface", "lo"},
       "no valid IPv4 address found for interface 'lo'\n"},
      {"time-out", slow, {"--server-url", server.URL(), "--timeout", "300ms"}, "failed to send request: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearFaults();
    if (c.fault) server.InjectFault("GET", ".*", *c.fault);
    auto start = std::chrono::steady_clock::now();
    auto r = RunVersion(c.args);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith(c.error_start));
    // Exactly one newline keeps the error to a single line, which the prefix check alone would not
    // show.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace vantrel

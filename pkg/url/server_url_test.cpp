/*
 * Runs texts through ParseServerURL and ValidateServerURL and compares the exact error message, so
 * both entry points must agree on every row. A row with no expected error must also come back
 * unchanged from String(). A second test checks how an accepted text is split into its parts.
 */
#include "pkg/url/server_url.h"

#include <gtest/gtest.h>

namespace vantrel::url {
namespace {

constexpr const char* kShape = "must be '<scheme>://<host>[:<port>]'";
constexpr const char* kScheme = "scheme must be 'http' or 'https'";
constexpr const char* kPort = "port must be '0~65535'";
// Spells the pattern out instead of using kHostPattern, so a change to that constant has to be
// repeated here.
const std::string kHost = "host must be '^[a-zA-Z0-9][a-zA-Z0-9-]*([.][a-zA-Z0-9][a-zA-Z0-9-]*)*$'";

TEST(ServerUrlTest, Rules) {
  struct Case {
    std::string text;
    std::string err;  // empty: valid
  };
  // The expected message also fixes which rule wins: port 8o breaks the shape, while 65536 has the
  // right shape and fails only on the range. The 20-digit port is too large for 64 bits and must
  // still give the port error.
  const Case cases[] = {
      {"http://corvane.example:8080", ""},
      {"https://corvane", ""},
      {"http://10.0.0.1", ""},
      {"http://Host-1.a9", ""},
      {"http://host:", ""},
      {"http://host:65535", ""},
      {"http://host:0", ""},
      {"http://host:65536", kPort},
      {"http://host:99999999999999999999", kPort},
      {"HTTP://host", kShape},
      {"http://host/", kShape},
      {"http://host/api", kShape},
      {"http://host?x=1", kShape},
      {"http://host?", kShape},
      {"http://host#frag", kShape},
      {"http://user@host", kShape},
      {"http://ho%41st", kShape},
      {"http://ho st", kShape},
      {"http://host:8o", kShape},
      {"http://[::1", kShape},
      {" http://host", kShape},
      {"host:8080", kShape},
      {"", kShape},
      {"://host", kShape},
      {"ftp://host", kScheme},
      {"http://-host", kHost},
      {"http://host_1", kHost},
      {"http://", kHost},
      {"http://[::1]:80", kHost},
      {"http://a..b", kHost},
      {"http://a:b:80", kHost},
  };
  for (const Case& c : cases) {
    Result<ServerURL> u = ParseServerURL(c.text);
    if (c.err.empty()) {
      ASSERT_TRUE(u) << c.text << ": " << u.error().Message();
      EXPECT_EQ(u->String(), c.text);
      EXPECT_FALSE(ValidateServerURL(c.text)) << c.text;
    } else {
      ASSERT_FALSE(u) << c.text;
      EXPECT_EQ(u.error().Message(), c.err) << c.text;
      EXPECT_EQ(ValidateServerURL(c.text).Message(), c.err) << c.text;
    }
  }
}

TEST(ServerUrlTest, Parts) {
  Result<ServerURL> u = ParseServerURL("https://corvane.example:8443");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Scheme, "https");
  EXPECT_EQ(u->Host, "corvane.example:8443");
  EXPECT_EQ(u->Port, "8443");
}

}  // namespace
}  // namespace vantrel::url

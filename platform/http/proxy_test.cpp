/*
 * Tests the proxy choice and the reading of its settings separately. The rule table builds the
 * settings by hand, so its results do not depend on the machine's environment. The other test sets
 * real variables, which the whole process shares, and removes them at the end.
 */
#include "platform/http/proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantrel::http {
namespace {

TEST(ProxyTest, ChoosesBySchemeAndNoProxyRules) {
  // The setting used below is "proxy:3128", so each row that wants this value also checks that the
  // scheme is added. The second proxy already has a scheme and must come back unchanged.
  const std::string kHttp = "http://proxy:3128";
  const std::string kHttps = "http://secure-proxy:3129";
  struct Case {
    std::string no_proxy;
    std::string scheme;
    std::string host;
    int port;
    // Empty stands for a direct connection.
    std::string want;
  };
  for (const Case& c : {
           Case{"", "http", "upload.example", 80, kHttp},
           Case{"", "https", "upload.example", 443, kHttps},
           Case{"", "HTTPS", "upload.example", 443, kHttps},
           Case{"", "ftp", "upload.example", 21, ""},
           // Loopback and localhost never go through a proxy.
           Case{"", "http", "localhost", 80, ""},
           Case{"", "http", "LocalHost", 80, ""},
           Case{"", "http", "127.0.0.1", 8080, ""},
           Case{"", "http", "127.9.9.9", 8080, ""},
           Case{"", "https", "::1", 443, ""},
           Case{"", "https", "::ffff:127.0.0.1", 443, ""},
           Case{"*", "https", "upload.example", 443, ""},
           Case{"a.example, *", "https", "upload.example", 443, ""},
           // Domains: the name and its subdomains; a leading "." or "*." only subdomains.
           Case{"example", "https", "upload.example", 443, ""},
           Case{"Upload.Example", "https", "upload.example", 443, ""},
           Case{"example", "https", "example", 443, ""},
           Case{"example", "https", "notexample", 443, kHttps},
           Case{".example", "https", "example", 443, kHttps},
           Case{".example", "https", "upload.example", 443, ""},
           Case{"*.example", "https", "example", 443, kHttps},
           Case{"*.example", "https", "a.b.example", 443, ""},
           // Ports.
           Case{"upload.example:8443", "https", "upload.example", 8443, ""},
           Case{"upload.example:8443", "https", "upload.example", 443, kHttps},
           // Addresses and networks.
           Case{"10.1.2.3", "http", "10.1.2.3", 80, ""},
           Case{"10.1.2.3", "http", "10.1.2.4", 80, kHttp},
           Case{"10.1.2.3:81", "http", "10.1.2.3", 80, kHttp},
           Case{"10.0.0.0/8", "http", "10.200.0.1", 80, ""},
           Case{"10.0.0.0/8", "http", "11.0.0.1", 80, kHttp},
           Case{"fd00::/8", "https", "fd12::1", 443, ""},
           Case{"[fd00::1]:443", "https", "fd00::1", 443, ""},
           Case{"fd00::1", "https", "fd00::2", 443, kHttps},
           // Malformed entries are passed over.
           Case{":80, ,,", "http", "upload.example", 80, kHttp},
       }) {
    // All rows share one expectation, so the trace is what names the failing one.
    SCOPED_TRACE(c.no_proxy + " " + c.scheme + "://" + c.host);
    ProxyEnvironment env{"proxy:3128", "http://secure-proxy:3129", c.no_proxy};
    EXPECT_EQ(ProxyFor(env, c.scheme, c.host, c.port), c.want);
  }
  // With no proxy set the answer is direct, though nothing excludes the host.
  EXPECT_EQ(ProxyFor(ProxyEnvironment{"", "", ""}, "http", "upload.example", 80), "");
}

TEST(ProxyTest, UpperCaseVariablesComeFirst) {
  // The final 1 replaces a value that is already set, so the variables of the calling shell do not
  // matter.
  setenv("HTTP_PROXY", "upper:1", 1);
  setenv("http_proxy", "lower:1", 1);
  // Set but empty, unlike HTTP_PROXY above: here the lower-case value has to win.
  setenv("HTTPS_PROXY", "", 1);
  setenv("https_proxy", "lower:2", 1);
  setenv("NO_PROXY", "", 1);
  setenv("no_proxy", "skip.example", 1);
  ProxyEnvironment env = ProxyEnvironment::FromEnvironment();
  EXPECT_EQ(env.http_proxy, "upper:1");
  EXPECT_EQ(env.https_proxy, "lower:2");
  EXPECT_EQ(env.no_proxy, "skip.example");
  // Clears all six names so that tests run later in this process do not see these values.
  for (const char* name :
       {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"}) {
    unsetenv(name);
  }
}

}  // namespace
}  // namespace vantrel::http

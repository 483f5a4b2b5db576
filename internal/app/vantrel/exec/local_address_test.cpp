/*
 * Checks the address choice with a table of made-up address lists, then the full lookup against
 * the interfaces of the machine running the test. The table needs no network setup, but the lookup
 * test expects a loopback interface called "lo".
 */
#include "internal/app/vantrel/exec/local_address.h"

#include <gtest/gtest.h>

namespace vantrel::exec {
namespace {

// Dereferences the parse result unchecked, so the argument must be valid CIDR text.
netif::IpNetwork Net(const char* cidr) { return *netif::IpNetwork::ParseCidr(cidr); }

TEST(LocalAddressTest, PrefersPublicThenPrivateThenLinkLocal) {
  struct Case {
    std::vector<netif::IpNetwork> addresses;
    const char* want;  // empty: the no-valid-IPv4 error
  };
  // The lists mostly put the less preferred kinds first, so returning the first entry would fail.
  // In the first one, a link-local and a private address precede two public ones, and the earlier
  // public one wins.
  const Case cases[] = {
      {{Net("169.254.1.1/16"), Net("10.0.0.5/8"), Net("203.0.113.7/24"), Net("198.51.100.1/24")}, "203.0.113.7"},
      {{Net("169.254.1.1/16"), Net("192.168.1.2/24"), Net("172.16.0.9/12")}, "192.168.1.2"},
      {{Net("169.254.9.9/16"), Net("169.254.1.1/16")}, "169.254.9.9"},
      {{Net("172.32.0.1/16")}, "172.32.0.1"},  // just outside 172.16.0.0/12
      {{Net("::ffff:10.1.2.3/104")}, "10.1.2.3"},
      {{Net("127.0.0.1/8"), Net("::1/128"), Net("fe80::1/64")}, ""},
  };
  for (const Case& c : cases) {
    auto got = PickIpv4Address("eth9", c.addresses);
    if (*c.want == '\0') {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), "no valid IPv4 address found for interface 'eth9'");
    } else {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    }
  }
}

// Covers both ends of the lookup: "lo" exists but has only loopback addresses, so the error comes
// from the choice, while the unknown name fails before any address is read. The system's own error
// text follows the colon, hence the prefix check.
TEST(LocalAddressTest, LoopbackInterfaceHasNoUsableAddress) {
  auto got = LocalIpv4Address("lo");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "no valid IPv4 address found for interface 'lo'");
  auto none = LocalIpv4Address("no-such-if0");
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Message().starts_with("failed to find network interface 'no-such-if0': "));
}

}  // namespace
}  // namespace vantrel::exec

#include "platform/netif.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::netif {
namespace {

TEST(NetifTest, ParsesAndClassifiesAddresses) {
  struct Case {
    std::string text;
    bool valid;
    std::string shown;
    bool v4;
    bool loopback;
  };
  // A mapped address must show as a dotted quad and count as IPv4, and IPv6 text must come back in
  // lower case and shortened. A trailing space is enough to make a text invalid.
  for (const Case& c : {
           Case{"10.1.2.3", true, "10.1.2.3", true, false},
           Case{"127.0.0.1", true, "127.0.0.1", true, true},
           Case{"::ffff:192.168.1.5", true, "192.168.1.5", true, false},
           Case{"::1", true, "::1", false, true},
           Case{"FE80::0:1", true, "fe80::1", false, false},
           Case{"", false, "", false, false},
           Case{"10.1.2", false, "", false, false},
           Case{"eth0", false, "", false, false},
           Case{"10.1.2.3 ", false, "", false, false},
       }) {
    SCOPED_TRACE(c.text);
    auto ip = IpAddress::Parse(c.text);
    ASSERT_EQ(ip.has_value(), c.valid);
    // Invalid texts have nothing further to compare, and reading the empty optional must be
    // avoided.
    if (!ip) continue;
    EXPECT_EQ(ip->String(), c.shown);
    EXPECT_EQ(ip->To4().has_value(), c.v4);
    EXPECT_EQ(ip->IsLoopback(), c.loopback);
  }
  EXPECT_EQ(IpAddress::Parse("::ffff:10.0.0.1"), IpAddress::Parse("10.0.0.1"));
}

TEST(NetifTest, NetworksContainTheirAddresses) {
  struct Case {
    std::string cidr;
    std::string addr;
    bool in;
  };
  for (const Case& c : {
           Case{"172.16.0.0/12", "172.31.255.255", true},
           Case{"172.16.0.0/12", "172.32.0.0", false},
           Case{"169.254.0.0/16", "169.254.3.4", true},
           Case{"0.0.0.0/0", "8.8.8.8", true},
           Case{"0.0.0.0/0", "::1", false},  // families never mix
           Case{"fe80::/10", "febf::1", true},
           Case{"fe80::/10", "fec0::1", false},
           Case{"10.0.0.1/32", "10.0.0.1", true},
           Case{"::ffff:10.0.0.0/104", "10.1.0.0", true},
       }) {
    SCOPED_TRACE(c.cidr + " " + c.addr);
    auto net = IpNetwork::ParseCidr(c.cidr);
    ASSERT_TRUE(net);
    EXPECT_EQ(net->Contains(*IpAddress::Parse(c.addr)), c.in);
  }
  // Covers a missing slash or number, lengths out of range for each family, a bad address and
  // trailing text.
  for (const char* bad :
       {"10.0.0.0", "10.0.0.0/33", "10.0.0.0/-1", "10.0.0.0/", "::/129", "x/8", "10.0.0.0/8x"}) {
    EXPECT_FALSE(IpNetwork::ParseCidr(bad)) << bad;
  }
}

TEST(NetifTest, LooksUpInterfacesByName) {
  auto lo = InterfaceByName("lo");
  ASSERT_TRUE(lo) << lo.error().Message();
  auto addrs = Addresses(*lo);
  ASSERT_TRUE(addrs) << addrs.error().Message();
  bool found = false;
  for (const IpNetwork& a : *addrs) {
    if (a.ip == *IpAddress::Parse("127.0.0.1")) {
      found = true;
      EXPECT_EQ(a.prefix_length, 8);
    }
  }
  EXPECT_TRUE(found);

  // Unknown, empty and overlong names must all give the same message.
  for (const char* name : {"no-such-if0", "", "a-name-far-too-long-for-an-interface"}) {
    auto missing = InterfaceByName(name);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().Message(), "no such network interface");
  }
}

}  // namespace
}  // namespace vantrel::netif

/*
 * Parses, prints and compares IP addresses and reads those of a network interface from the system.
 * Both families share one 16-byte form, with IPv4 behind a fixed 12-byte prefix, so equality and
 * matching work on the same bytes. To4 recognises that prefix and thereby decides the family for
 * printing, loopback and network checks. Prefix lengths are kept in the family's own count, so
 * code that works on the full 16 bytes adds 96 for IPv4.
 */
#include "platform/netif.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/defer.h"

namespace vantrel::netif {

namespace {

constexpr std::array<uint8_t, 12> kV4MappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool IsV4Mapped(const std::array<uint8_t, 16>& b) {
  return std::equal(kV4MappedPrefix.begin(), kV4MappedPrefix.end(), b.begin());
}

int PrefixLength(const uint8_t* mask, size_t len) {
  int bits = 0;
  for (size_t i = 0; i < len; ++i) bits += std::popcount(mask[i]);
  return bits;
}

}  // namespace

IpAddress IpAddress::FromV4(const std::array<uint8_t, 4>& bytes) {
  IpAddress a;
  std::copy(kV4MappedPrefix.begin(), kV4MappedPrefix.end(), a.bytes_.begin());
  std::copy(bytes.begin(), bytes.end(), a.bytes_.begin() + 12);
  return a;
}

IpAddress IpAddress::FromV6(const std::array<uint8_t, 16>& bytes) {
  IpAddress a;
  a.bytes_ = bytes;
  return a;
}

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  // INET6_ADDRSTRLEN includes the terminator, so a text of that length or more cannot be a numeric
  // address.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  std::string s(text);  // inet_pton needs a terminated text
  std::array<uint8_t, 4> v4;
  if (inet_pton(AF_INET, s.c_str(), v4.data()) == 1) return FromV4(v4);
  std::array<uint8_t, 16> v6;
  if (inet_pton(AF_INET6, s.c_str(), v6.data()) == 1) return FromV6(v6);
  return std::nullopt;
}

std::optional<std::array<uint8_t, 4>> IpAddress::To4() const {
  if (!IsV4Mapped(bytes_)) return std::nullopt;
  return std::array<uint8_t, 4>{bytes_[12], bytes_[13], bytes_[14], bytes_[15]};
}

bool IpAddress::IsLoopback() const {
  if (auto v4 = To4()) return (*v4)[0] == 127;
  static constexpr std::array<uint8_t, 16> kLoopback6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return bytes_ == kLoopback6;
}

std::string IpAddress::String() const {
  char buf[INET6_ADDRSTRLEN] = {};
  if (auto v4 = To4()) {
    inet_ntop(AF_INET, v4->data(), buf, sizeof buf);
  } else {
    inet_ntop(AF_INET6, bytes_.data(), buf, sizeof buf);
  }
  return buf;
}

std::optional<IpNetwork> IpNetwork::ParseCidr(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view addr = text.substr(0, slash);
  std::string_view digits = text.substr(slash + 1);
  auto ip = IpAddress::Parse(addr);
  int prefix = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
  // The number must fill the whole text after the slash: "8x" stops early and is refused. A minus
  // sign does parse, and the range check below turns it away.
  if (!ip || digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  bool v4_text = addr.find(':') == std::string_view::npos;
  if (!v4_text && ip->To4()) prefix -= 96;  // a mapped address written as IPv6
  if (prefix < 0 || prefix > (ip->To4() ? 32 : 128)) return std::nullopt;
  // Bits beyond the prefix stay in the address as written; Contains does not look at them.
  return IpNetwork{*ip, prefix};
}

bool IpNetwork::Contains(const IpAddress& addr) const {
  bool v4 = ip.To4().has_value();
  if (v4 != addr.To4().has_value()) return false;
  int bits = v4 ? prefix_length + 96 : prefix_length;
  const auto& a = ip.Bytes();
  const auto& b = addr.Bytes();
  int whole = bits / 8;
  if (!std::equal(a.begin(), a.begin() + whole, b.begin())) return false;
  int rest = bits % 8;
  // Needed for the full length as well: at 128 bits whole is 16, one past the last byte.
  if (rest == 0) return true;
  uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

Result<Interface> InterfaceByName(std::string_view name) {
  std::string n(name);
  // A name that is empty or too long for the system skips the lookup and ends in the same error as
  // an unknown one.
  unsigned index = n.empty() || n.size() >= IF_NAMESIZE ? 0 : if_nametoindex(n.c_str());
  if (index == 0) return Fail(Error::New("no such network interface"));
  return Interface{std::move(n), index};
}

Result<std::vector<IpNetwork>> Addresses(const Interface& iface) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return Fail(Errorf("cannot list interface addresses: {}", std::strerror(errno)));
  }
  auto free_list = Defer([list] { freeifaddrs(list); });
  std::vector<IpNetwork> out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // Entries for all interfaces come in one list, and some carry no address or mask. The match is
    // by name; the index is not used.
    if (!it->ifa_addr || !it->ifa_netmask || iface.name != it->ifa_name) continue;
    if (it->ifa_addr->sa_family == AF_INET) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      const auto* mask = reinterpret_cast<const sockaddr_in*>(it->ifa_netmask);
      std::array<uint8_t, 4> b;
      // The system keeps these bytes in network order, the order IpAddress uses, so they are
      // copied without swapping. The copy also lets the result outlive the list.
      std::memcpy(b.data(), &sin->sin_addr, 4);
      out.push_back(
          {IpAddress::FromV4(b), PrefixLength(reinterpret_cast<const uint8_t*>(&mask->sin_addr), 4)});
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
      const auto* mask = reinterpret_cast<const sockaddr_in6*>(it->ifa_netmask);
      std::array<uint8_t, 16> b;
      std::memcpy(b.data(), &sin6->sin6_addr, 16);
      out.push_back(
          {IpAddress::FromV6(b), PrefixLength(reinterpret_cast<const uint8_t*>(&mask->sin6_addr), 16)});
    }
  }
  return out;
}

}  // namespace vantrel::netif

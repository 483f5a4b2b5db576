// Network interfaces by name with their IP addresses (over getifaddrs), and
// the IP address value they and the proxy rules share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vantrel::netif {

// An IPv4 or IPv6 address. IPv4 addresses are kept in their IPv4-mapped IPv6
// form (::ffff:a.b.c.d), so an IPv4 address and its mapped form are equal.
class IpAddress {
 public:
  IpAddress() = default;  // ::
  static IpAddress FromV4(const std::array<uint8_t, 4>& bytes);
  static IpAddress FromV6(const std::array<uint8_t, 16>& bytes);
  // Numeric text only ("10.1.2.3", "::1", "::ffff:10.1.2.3"); none otherwise.
  static std::optional<IpAddress> Parse(std::string_view text);

  // The four bytes of an IPv4 address (mapped form included), or none.
  std::optional<std::array<uint8_t, 4>> To4() const;
  bool IsLoopback() const;  // 127.0.0.0/8 or ::1
  // Dotted quad for IPv4, RFC 5952 text for IPv6.
  std::string String() const;

  const std::array<uint8_t, 16>& Bytes() const { return bytes_; }
  bool operator==(const IpAddress&) const = default;

 private:
  std::array<uint8_t, 16> bytes_{};
};

// An address with its network mask as a prefix length, counted in the
// address's own family (0-32 for IPv4, 0-128 for IPv6): an interface's
// address, or a network of the "10.0.0.0/8" form.
struct IpNetwork {
  IpAddress ip;
  int prefix_length = 0;

  // "10.0.0.0/8", "fd00::/8"; none for anything else.
  static std::optional<IpNetwork> ParseCidr(std::string_view text);
  // An address of the same family whose first prefix_length bits agree.
  bool Contains(const IpAddress& addr) const;
};

struct Interface {
  std::string name;
  unsigned index = 0;
};

// The interface of that name; "no such network interface" when there is
// none.
Result<Interface> InterfaceByName(std::string_view name);

// The IPv4 and IPv6 addresses of the interface, in the order the system
// lists them; empty when it has none.
Result<std::vector<IpNetwork>> Addresses(const Interface& iface);

}  // namespace vantrel::netif

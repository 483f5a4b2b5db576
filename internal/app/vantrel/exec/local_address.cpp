/*
 * Picks the IPv4 address of a named network interface in two steps: one function looks up the
 * interface and its addresses, the other chooses among them without touching the system. The split
 * lets the choice be tested with made-up addresses. Each failing step returns its own error text
 * with the interface name in it.
 */
#include "internal/app/vantrel/exec/local_address.h"

#include <optional>

namespace vantrel::exec {
namespace {

// The mask keeps the upper four bits of the second byte, which covers 172.16 to 172.31: 31 & 0xF0
// is 16 and matches, 32 & 0xF0 is 32 and does not.
bool IsPrivate(const std::array<uint8_t, 4>& a) {
  return a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168);
}
bool IsLinkLocal(const std::array<uint8_t, 4>& a) { return a[0] == 169 && a[1] == 254; }

}  // namespace

// One pass is enough: an address that is neither private nor link-local returns at once, while the
// others are only remembered until the list ends.
Result<std::string> PickIpv4Address(std::string_view interface_name, const std::vector<netif::IpNetwork>& addresses) {
  std::optional<netif::IpAddress> first_private, first_link_local;
  for (const netif::IpNetwork& net : addresses) {
    std::optional<std::array<uint8_t, 4>> v4 = net.ip.To4();
    if (!v4 || net.ip.IsLoopback()) continue;
    if (IsLinkLocal(*v4)) {
      // Only the first of its kind is kept, so the result follows the listed order; a later one
      // never replaces it.
      if (!first_link_local) first_link_local = net.ip;
    } else if (IsPrivate(*v4)) {
      if (!first_private) first_private = net.ip;
    } else {
      return net.ip.String();
    }
  }
  if (first_private) return first_private->String();
  if (first_link_local) return first_link_local->String();
  return Fail(Errorf("no valid IPv4 address found for interface '{}'", interface_name));
}

Result<std::string> LocalIpv4Address(std::string_view interface_name) {
  Result<netif::Interface> iface = netif::InterfaceByName(interface_name);
  if (!iface) return Fail(Errorf("failed to find network interface '{}': {}", interface_name, iface.error()));
  Result<std::vector<netif::IpNetwork>> addresses = netif::Addresses(*iface);
  if (!addresses) {
    return Fail(Errorf("failed to get addresses for interface '{}': {}", interface_name, addresses.error()));
  }
  // Kept apart from the error in PickIpv4Address, so that an interface without addresses reads
  // differently from one whose addresses are all unsuitable.
  if (addresses->empty()) return Fail(Errorf("no addresses found for interface '{}'", interface_name));
  return PickIpv4Address(interface_name, *addresses);
}

}  // namespace vantrel::exec

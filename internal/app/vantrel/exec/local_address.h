// The local address the version command connects from when the user names a
// network interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/netif.h"

namespace vantrel::exec {

// The interface's first IPv4 address that is neither loopback, private nor
// link-local; else its first private one; else its first link-local one.
// Loopback and IPv6 addresses never count (an IPv4-mapped one counts as its
// IPv4 address). Errors name the interface.
Result<std::string> LocalIpv4Address(std::string_view interface_name);

// The choice itself, over the interface's addresses in the order listed.
Result<std::string> PickIpv4Address(std::string_view interface_name, const std::vector<netif::IpNetwork>& addresses);

}  // namespace vantrel::exec

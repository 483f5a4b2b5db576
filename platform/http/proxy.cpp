/*
 * Decides from the proxy settings whether a request goes through a proxy, and through which one.
 * The scheme picks the candidate, loopback hosts leave early, and then the no_proxy entries are
 * tried from left to right until one covers the host. Host and entries are trimmed and lower-cased
 * before that, because the matching itself compares exact characters.
 */
#include "platform/http/proxy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/netif.h"

namespace vantrel::http {

namespace {

std::string GetEnvAny(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return {};
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is defined only for EOF and values that fit unsigned char, hence the parameter type.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Splits "host:port" or "[v6]:port"; none when there is no port part.
struct HostPort {
  std::string_view host;
  std::string_view port;
};
std::optional<HostPort> SplitHostPort(std::string_view entry) {
  if (entry.starts_with('[')) {
    size_t close = entry.find(']');
    // "[fd00::1]:443" passes and gives fd00::1 and 443; "[fd00::1]" has nothing after the bracket
    // and gives none.
    if (close == std::string_view::npos || close + 1 >= entry.size() || entry[close + 1] != ':') {
      return std::nullopt;
    }
    return HostPort{entry.substr(1, close - 1), entry.substr(close + 2)};
  }
  size_t colon = entry.find(':');
  if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
    return std::nullopt;  // no port, or a bare IPv6 address
  }
  return HostPort{entry.substr(0, colon), entry.substr(colon + 1)};
}

// Whether one no_proxy entry (trimmed, lower case, not empty) covers the host.
bool Matches(std::string_view entry, std::string_view host, const std::optional<netif::IpAddress>& ip,
             std::string_view port) {
  // A network entry is settled here. A host given as a name never matches one, since names are not
  // resolved.
  if (auto net = netif::IpNetwork::ParseCidr(entry)) return ip && net->Contains(*ip);
  std::string_view phost = entry;
  std::string_view pport;
  if (auto hp = SplitHostPort(entry)) {
    if (hp->host.empty()) return false;  // malformed, ignored
    phost = hp->host;
    pport = hp->port;
  }
  // Ports compare as text, and an entry without a port accepts each one.
  bool port_ok = pport.empty() || pport == port;
  if (auto pip = netif::IpAddress::Parse(phost)) return ip && *pip == *ip && port_ok;
  if (phost.empty()) return false;
  // Only the star goes, so "*.example" becomes ".example" and both follow the same path.
  if (phost.starts_with("*.")) phost.remove_prefix(1);
  bool match_host = !phost.starts_with('.');
  // The dot makes the suffix start at a label: "upload.example" ends with ".example", "notexample"
  // does not.
  std::string dotted = match_host ? "." + std::string(phost) : std::string(phost);
  bool hit = host.ends_with(dotted) || (match_host && host == phost);
  return hit && port_ok;
}

}  // namespace

ProxyEnvironment ProxyEnvironment::FromEnvironment() {
  return {GetEnvAny("HTTP_PROXY", "http_proxy"), GetEnvAny("HTTPS_PROXY", "https_proxy"),
          GetEnvAny("NO_PROXY", "no_proxy")};
}

std::string ProxyFor(const ProxyEnvironment& env, std::string_view scheme, std::string_view host, int port) {
  // Other schemes, such as ftp, have no setting here and end up with a direct connection.
  std::string proxy = Lower(scheme) == "https"  ? env.https_proxy
                      : Lower(scheme) == "http" ? env.http_proxy
                                                : std::string();
  proxy = std::string(Trim(proxy));
  if (proxy.empty()) return {};

  std::string h = Lower(Trim(host));
  if (h == "localhost") return {};
  // Empty when the host is a name, which keeps address and network entries from matching it.
  auto ip = netif::IpAddress::Parse(h);
  if (ip && ip->IsLoopback()) return {};

  std::string port_text = std::to_string(port);
  std::string_view list = env.no_proxy;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string entry = Lower(Trim(list.substr(0, comma)));
    // The list moves on before the checks below, so an empty entry cannot stall the loop.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (entry.empty()) continue;
    if (entry == "*") return {};
    if (Matches(entry, h, ip, port_text)) return {};
  }
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace vantrel::http

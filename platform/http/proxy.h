// The proxy decision for one request, made from the environment in our code
// (libcurl alone ignores upper-case HTTP_PROXY and would proxy loopback).
#pragma once

#include <string>
#include <string_view>

namespace vantrel::http {

// The proxy settings: each upper-case variable first, its lower-case form
// when the upper-case one is empty.
struct ProxyEnvironment {
  std::string http_proxy;   // HTTP_PROXY, http_proxy
  std::string https_proxy;  // HTTPS_PROXY, https_proxy
  std::string no_proxy;     // NO_PROXY, no_proxy

  static ProxyEnvironment FromEnvironment();
};

// The proxy URL for a request to scheme://host:port, or empty for a direct
// connection. "https" requests take https_proxy, "http" ones http_proxy; a
// proxy without a scheme is "http://" + value. Never proxied: "localhost",
// loopback addresses, and hosts that no_proxy names. no_proxy is a list of
// entries separated by commas: "*" (everything), an IP address, a CIDR
// network, a domain ("example.com" matches it and its subdomains,
// ".example.com" and "*.example.com" only the subdomains), each IP or
// domain optionally with ":port" to match only that port. Names compare
// without regard to case; `host` is bare (no IPv6 brackets).
std::string ProxyFor(const ProxyEnvironment& env, std::string_view scheme, std::string_view host, int port);

}  // namespace vantrel::http

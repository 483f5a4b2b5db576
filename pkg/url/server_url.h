// Server URLs of the corvane server: exactly "<scheme>://<host>[:<port>]"
// with scheme http or https, a host name or dotted IPv4 address, and an
// optional port below 65536; nothing before or after.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel::url {

inline constexpr std::string_view kHostPattern =
    "^[a-zA-Z0-9][a-zA-Z0-9-]*([.][a-zA-Z0-9][a-zA-Z0-9-]*)*$";

struct ServerURL {
  std::string Scheme;
  std::string Host;  // with ":<port>" when the text has one
  std::string Port;  // the digits after the colon; may be empty

  // "<scheme>://<host>[:<port>]", the text it was parsed from.
  std::string String() const { return Scheme + "://" + Host; }
};

// Fails with "must be '<scheme>://<host>[:<port>]'", "scheme must be 'http'
// or 'https'", "host must be '<pattern>'" or "port must be '0~65535'".
Result<ServerURL> ParseServerURL(std::string_view text);
Error ValidateServerURL(std::string_view text);

}  // namespace vantrel::url

// The request URL as the client builds it from a base URL and an operation
// path: parsed into its parts so that host, scheme and query can be
// replaced, and written back with the path's escaping kept.
#pragma once

#include <string>
#include <string_view>

#include "pkg/openapi/corvane/parameters.h"
#include "platform/error.h"

namespace vantrel::openapi {

struct RequestUrl {
  std::string scheme;    // lower case; empty for a relative URL
  std::string userinfo;  // before "@" in the authority, without it
  std::string host;      // host and port
  bool has_authority = false;
  std::string path;  // escaped, as given (bytes that cannot stand in a path escaped)
  std::string raw_query;
  std::string fragment;

  // Parses a URL. Control characters and malformed escapes are refused.
  static Result<RequestUrl> Parse(std::string_view text);
  // The URL's own query as values (pairs that do not decode are dropped).
  QueryValues Query() const;
  // The URL text without its fragment, which never goes on the wire.
  std::string String() const;
};

}  // namespace vantrel::openapi

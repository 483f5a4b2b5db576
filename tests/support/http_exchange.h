// One HTTP request as the fake corvane server received it, and the reply it
// gives: plain values that tests inspect and the fake's API works on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::test {

struct HttpRequest {
  std::string method{};
  std::string path{};   // as sent, percent-encoding kept, without the query
  std::string query{};  // the raw text after '?', empty when there is none
  // Every header with its name as sent; sorted by name (ignoring case), the
  // values of one name in arrival order.
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};  // the raw bytes

  // The first value of the header `name` (letter case ignored), if any.
  std::optional<std::string> Header(std::string_view name) const;
  // Every value of the header `name`, in arrival order.
  std::vector<std::string> HeaderValues(std::string_view name) const;
  // The decoded values of the query parameter `name`, in order.
  std::vector<std::string> QueryValues(std::string_view name) const;
  // The decoded names of the query parameters, in order, one per pair.
  std::vector<std::string> QueryNames() const;
};

struct HttpReply {
  int status = 200;
  std::string body{};
  std::string content_type{};  // empty: no Content-Type header
};

// Decodes %XX escapes (and '+' as a blank when `plus_is_space`); nullopt
// when an escape is malformed.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space);

// The classic HTTP/1.1 reason phrase of a status code ("Not Found",
// "Request Entity Too Large"); empty for a code without one.
std::string_view ClassicReasonPhrase(int status);

}  // namespace vantrel::test

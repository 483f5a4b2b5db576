/*
 * Looks up headers and query parameters in a request that is kept in raw form, and supplies reason
 * phrases for status codes. Headers are compared without regard to case. The query is split and
 * percent-decoded anew on each call, so the stored text stays as received; text that does not
 * decode is handed back raw or skipped, never reported as an error.
 */
#include "tests/support/http_exchange.h"

#include <strings.h>

namespace vantrel::test {

namespace {

// The length check comes first: string views need not end in a null byte, and strncasecmp may read
// a.size() bytes from both.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Calls f(name, value) for every raw pair of the query.
template <class F>
void ForEachQueryPair(std::string_view query, F f) {
  // Splitting happens before decoding, so an escaped %26 or %3D stays inside its name or value.
  // The query "a=1&&b&c=" gives (a, 1), (b, empty) and (c, empty); the empty pair is skipped.
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // The last pair must empty the query explicitly: npos + 1 wraps to 0, and the loop would see
    // the same text forever.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    // Only the first equals sign separates, so "a=b=c" has the value "b=c".
    size_t eq = pair.find('=');
    f(pair.substr(0, eq), eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Returns the first match in stored order. An absent header gives nullopt, which differs from a
// header with an empty value.
std::optional<std::string> HttpRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (SameName(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> HttpRequest::HeaderValues(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (SameName(n, name)) out.push_back(v);
  }
  return out;
}

std::vector<std::string> HttpRequest::QueryValues(std::string_view name) const {
  std::vector<std::string> out;
  ForEachQueryPair(query, [&](std::string_view n, std::string_view v) {
    // A name that fails to decode compares as nullopt and matches nothing, so its pair is skipped.
    // A value that fails to decode is returned as raw text.
    if (PercentDecode(n, true) == name) out.push_back(PercentDecode(v, true).value_or(std::string(v)));
  });
  return out;
}

std::vector<std::string> HttpRequest::QueryNames() const {
  std::vector<std::string> out;
  ForEachQueryPair(query, [&](std::string_view n, std::string_view) {
    // Names are repeated as often as they occur, and a malformed one is listed raw, although
    // QueryValues cannot find it.
    out.push_back(PercentDecode(n, true).value_or(std::string(n)));
  });
  return out;
}

// Decodes in a single pass, so "%2525" becomes "%25". One bad escape makes the whole result
// nullopt.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both hex digits must lie within the text: "%4" has size 2 and fails because 0 + 2 >= 2,
      // while "%41" passes and gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      // Skips the two digits; the loop's own increment skips the percent sign.
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Returns views of string literals, so they stay valid for the whole run. An unlisted status such
// as 306 gives an empty phrase. Some phrases are the older wordings, and the tests compare the one
// for 413 literally.
std::string_view ClassicReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace vantrel::test

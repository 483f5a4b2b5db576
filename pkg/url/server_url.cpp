#include "pkg/url/server_url.h"

#include <re2/re2.h>

namespace vantrel::url {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// A scheme as URL parsers read it, in lower case: any upper-case letter
// would not survive the parser's normalisation, so the text would not
// equal its parsed form.
bool ValidLowerScheme(std::string_view s) {
  if (s.empty() || !IsAlpha(s[0])) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || IsDigit(c) || c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Characters that may stand unescaped in the host of a URL. Bytes from
// 0x80 pass as they are.
bool HostChar(char c) {
  if (static_cast<unsigned char>(c) >= 0x80) return true;
  if (IsAlpha(c) || IsDigit(c)) return true;
  return std::string_view("-_.~!$&'()*+,;=:[]<>\"").find(c) != std::string_view::npos;
}

const RE2& HostRegex() {
  static const RE2 re{std::string(kHostPattern)};
  return re;
}

Error ShapeError() { return Error::New("must be '<scheme>://<host>[:<port>]'"); }

}  // namespace

Result<ServerURL> ParseServerURL(std::string_view text) {
  // Anything the URL's text form would not reproduce exactly is refused:
  // user information, path, query, fragment, escapes, bad ports.
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return Fail(ShapeError());
  std::string_view scheme = text.substr(0, sep);
  std::string_view host = text.substr(sep + 3);
  if (!ValidLowerScheme(scheme)) return Fail(ShapeError());
  for (char c : host) {
    if (!HostChar(c)) return Fail(ShapeError());
  }

  std::string_view hostname = host;
  std::string_view port;
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return Fail(ShapeError());
    std::string_view after = host.substr(close + 1);
    if (!after.empty() && (after[0] != ':' || !AllDigits(after.substr(1)))) return Fail(ShapeError());
    hostname = host.substr(1, close - 1);
    if (!after.empty()) port = after.substr(1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!AllDigits(host.substr(colon + 1))) return Fail(ShapeError());
    hostname = host.substr(0, colon);
    port = host.substr(colon + 1);
  }

  if (scheme != "http" && scheme != "https") return Fail(Error::New("scheme must be 'http' or 'https'"));
  if (!RE2::PartialMatch(hostname, HostRegex())) return Fail(Errorf("host must be '{}'", kHostPattern));
  if (!port.empty()) {
    std::string_view digits = port;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 5 || std::stoul(std::string(digits)) > 65535) return Fail(Error::New("port must be '0~65535'"));
  }
  return ServerURL{std::string(scheme), std::string(host), std::string(port)};
}

Error ValidateServerURL(std::string_view text) {
  Result<ServerURL> u = ParseServerURL(text);
  return u ? Error() : u.error();
}

}  // namespace vantrel::url

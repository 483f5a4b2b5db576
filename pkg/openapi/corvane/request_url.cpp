/*
 * Splits a URL text into its parts, decodes its query and puts the text together again. Parse cuts
 * from the outside in: fragment, scheme, query, authority, then path, and each step works on what
 * the previous ones left. The path is stored escaped and the query raw, so String can join them
 * without escaping, while Query decodes on each call.
 */
#include "pkg/openapi/corvane/request_url.h"

#include <fmt/format.h>

#include "platform/json_writer.h"

namespace vantrel::openapi {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that IsHex accepts. Digits sort below letters, and setting bit 0x20 folds
// case: "B" becomes "b", giving 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

Error ParseError(std::string_view text, std::string_view why) {
  return Errorf("parse {}: {}", JsonWriter::Quote(text), why);
}

// Bytes that may stand in a path as they are; every other byte (blank,
// quote, angle brackets, non-ASCII, ...) is escaped.
bool PathByte(unsigned char c) {
  // "%" counts as allowed because Parse has already checked the two digits after it.
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/%[]").find(static_cast<char>(c)) != std::string_view::npos;
}

// Decodes one query component ("+" is a blank); false for a bad escape.
bool QueryUnescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits must exist: "%4" fails, while "%41" gives 4 * 16 + 1 = 65, an "A". On failure
      // out keeps what was decoded so far.
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return true;
}

}  // namespace

Result<RequestUrl> RequestUrl::Parse(std::string_view text) {
  // Runs before any splitting, so it covers each part, fragment included. The unsigned type keeps
  // non-ASCII bytes from looking negative and being refused.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return Fail(ParseError(text, "net/url: invalid control character in URL"));
  }
  RequestUrl u;
  std::string_view rest = text;
  // Cut first, so a "?" after "#" belongs to the fragment and starts no query.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) continue;
    if (c == ':' && i > 0) {
      for (char s : rest.substr(0, i)) u.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(s)));
      rest = rest.substr(i + 1);
    } else if (c == ':') {
      return Fail(ParseError(text, "missing protocol scheme"));
    }
    break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.raw_query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // The last "@" divides, so "a@b@h" gives the user info "a@b" and the host "h". A port stays
    // part of the host.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      u.userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
    }
    for (char c : authority) {
      if (c == ' ' || c == '%' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
          c == '|' || c == '}') {
        return Fail(
            ParseError(text, fmt::format("invalid character {} in host name", JsonWriter::Quote(std::string(1, c)))));
      }
    }
    u.host = authority;
    u.has_authority = true;
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    // A valid escape passes through unchanged, so "%2f" doesn't become "%252f"; an incomplete one
    // fails the whole parse.
    if (c == '%' && (i + 2 >= rest.size() || !IsHex(rest[i + 1]) || !IsHex(rest[i + 2]))) {
      return Fail(ParseError(text, fmt::format("invalid URL escape {}", JsonWriter::Quote(rest.substr(i, 3)))));
    }
    if (PathByte(c)) {
      u.path += static_cast<char>(c);
    } else {
      u.path += fmt::format("%{:02X}", c);
    }
  }
  return u;
}

QueryValues RequestUrl::Query() const {
  QueryValues out;
  std::string_view rest = raw_query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Bad pairs are skipped without an error: "a=1&b;c=2&d=%zz&e" yields only a with "1" and e
    // with an empty value.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    // Only the first "=" divides, so "a=b=c" has the value "b=c".
    size_t eq = pair.find('=');
    std::string key, value;
    if (!QueryUnescape(pair.substr(0, eq), key)) continue;
    if (eq != std::string_view::npos && !QueryUnescape(pair.substr(eq + 1), value)) continue;
    out[key].push_back(value);
  }
  return out;
}

// The fragment is not written, and a "?" with nothing after it is lost.
std::string RequestUrl::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (has_authority || !host.empty()) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    // Parse leaves a path after an authority empty or starting with "/"; this keeps a path set
    // otherwise from running into the host.
    if (!path.empty() && path.front() != '/') out += '/';
  }
  out += path;
  if (!raw_query.empty()) out += "?" + raw_query;
  return out;
}

}  // namespace vantrel::openapi

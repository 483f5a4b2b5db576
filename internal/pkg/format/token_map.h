// Picks the API token for a server URL: an ordered list of URL patterns with
// their tokens, first match wins. Tokens are secrets: the formatters below
// print the patterns only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

namespace vantrel::format {

struct ServerToken {
  std::shared_ptr<const re2::RE2> ServerURLRegex;  // searched unanchored
  std::string Token;
};

// Read-only once built, so safe to share between tasks.
struct TokenMap {
  std::vector<ServerToken> Tokens;

  // The token of the first entry whose pattern matches anywhere in the URL.
  std::optional<std::string> Get(std::string_view server_url) const;
};

}  // namespace vantrel::format

// {ServerURLRegex:<pattern> Token:<redacted>}
template <>
struct fmt::formatter<vantrel::format::ServerToken> : fmt::formatter<std::string_view> {
  auto format(const vantrel::format::ServerToken& t, fmt::format_context& ctx) const {
    std::string text = fmt::format("{{ServerURLRegex:{} Token:<redacted>}}",
                                   t.ServerURLRegex ? t.ServerURLRegex->pattern() : std::string("<nil>"));
    return fmt::formatter<std::string_view>::format(text, ctx);
  }
};

template <>
struct fmt::formatter<vantrel::format::TokenMap> : fmt::formatter<std::string_view> {
  auto format(const vantrel::format::TokenMap& m, fmt::format_context& ctx) const {
    std::string text = "{Tokens:[";
    for (size_t i = 0; i < m.Tokens.size(); ++i) {
      if (i > 0) text += ' ';
      text += fmt::format("{}", m.Tokens[i]);
    }
    text += "]}";
    return fmt::formatter<std::string_view>::format(text, ctx);
  }
};

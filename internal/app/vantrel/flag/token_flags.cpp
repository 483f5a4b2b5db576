/*
 * Defines the two token flags and turns their values into one ordered token map.
 * NewCorvaneApiTokens adds the explicit pairs first and the catch-all last, and stops at the first
 * malformed pair. Lookup takes the first matching entry, so this order decides which token a
 * server gets.
 */
#include "internal/app/vantrel/flag/token_flags.h"

#include <memory>

namespace vantrel::app::flag {

namespace cli = internal::cli;

namespace {
constexpr std::string_view kApiToken = "api-token";
constexpr std::string_view kExplicitApiToken = "explicit-api-token";
constexpr std::string_view kTokenCategory = "API Tokens:";

// RE2's own error logging is off because the caller checks ok() and reports error() itself. RE2
// objects cannot be copied, hence the shared pointer.
std::shared_ptr<const re2::RE2> Compile(std::string_view pattern) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  return std::make_shared<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
}
}  // namespace

cli::Flag NewCorvaneApiTokenFlag() {
  return cli::Flag{
      .Name = std::string(kApiToken),
      .Usage = "Default `API-TOKEN` to use when no api token is explicitly specified to the server-url",
      .EnvVar = "AGENT_CORVANE_API_TOKEN",
      .Category = std::string(kTokenCategory),
  };
}

cli::Flag NewCorvaneApiTokenWithServerURLFlag() {
  // The framework splits list values at commas: "a,b=c" arrives as "a" and "b=c".
  return cli::Flag{
      .Name = std::string(kExplicitApiToken),
      .Kind = cli::FlagKind::TextList,
      .Usage = "API Token to be explicitly specify for server-url defined in the format "
               "`SERVER-URL-REGEX=API-TOKEN`  (e.g. https:\\/\\/corvane\\.example\\.com=API-TOKEN)",
      .Category = std::string(kTokenCategory),
  };
}

Result<format::TokenMap> NewCorvaneApiTokens(const cli::CommandContext& ctx) {
  format::TokenMap tokens;
  for (const std::string& value : ctx.StringSlice(kExplicitApiToken)) {
    // The first '=' separates the pair, so "zz=b=c" gives the pattern "zz" and the token "b=c". A
    // pattern therefore cannot contain '='.
    size_t eq = value.find('=');
    if (eq == std::string::npos) return Fail(Errorf("invalid '{}': must be <key>=<value>", kExplicitApiToken));
    auto regex = Compile(std::string_view(value).substr(0, eq));
    if (!regex->ok()) {
      return Fail(Errorf("invalid '{}' server-url regex: {}", kExplicitApiToken, regex->error()));
    }
    tokens.Tokens.push_back(format::ServerToken{std::move(regex), value.substr(eq + 1)});
  }
  // An empty value counts as not set. Placed any earlier, ".*" would hide the explicit entries
  // after it.
  if (std::string token = ctx.String(kApiToken); !token.empty()) {
    tokens.Tokens.push_back(format::ServerToken{Compile(".*"), std::move(token)});
  }
  if (tokens.Tokens.empty()) {
    return Fail(Errorf("invalid '{}' and '{}': ether must be set", kApiToken, kExplicitApiToken));
  }
  return tokens;
}

}  // namespace vantrel::app::flag

/*
 * Defines the server URL flag and reads it back in a normalised form, validating it at that point
 * and not in a flag check.
 */
#include "internal/pkg/flag/server_url_flag.h"

#include "internal/pkg/format/server_url.h"

namespace vantrel::flag {

internal::cli::Flag NewCorvaneServerURLFlag(bool hidden) {
  return internal::cli::Flag{
      .Name = std::string(kCorvaneServerUrlFlagName),
      .Usage = "URL of corvane Server endpoint (e.g. https://corvane.example.com)",
      .EnvVar = "AGENT_CORVANE_SERVER_URL",
      .Hidden = hidden,
  };
}

Result<std::string> GetCorvaneServerURL(const internal::cli::CommandContext& ctx) {
  std::string url = ctx.String(kCorvaneServerUrlFlagName);
  if (url.ends_with('/')) url.pop_back();
  if (url.empty()) return url;
  if (Error err = format::ValidateServerURL(url)) {
    return Fail(Errorf("invalid '{}': {}", kCorvaneServerUrlFlagName, err));
  }
  return url;
}

}  // namespace vantrel::flag

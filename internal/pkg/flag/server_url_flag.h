// The flag `server-url`: the corvane server of a command.
#pragma once

#include <string>
#include <string_view>

#include "internal/pkg/cli/command.h"

namespace vantrel::flag {

// The connection settings' key "server_url", dashed.
inline constexpr std::string_view kCorvaneServerUrlFlagName = "server-url";

// Environment "AGENT_CORVANE_SERVER_URL".
internal::cli::Flag NewCorvaneServerURLFlag(bool hidden);

// The value without one trailing "/"; an empty value is returned unchecked,
// any other must be a valid server URL, else "invalid 'server-url': ...".
Result<std::string> GetCorvaneServerURL(const internal::cli::CommandContext& ctx);

}  // namespace vantrel::flag

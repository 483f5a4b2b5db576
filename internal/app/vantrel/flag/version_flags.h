// The flags of the `version` command that only this tool uses.
#pragma once

#include <string>

#include "internal/pkg/cli/command.h"
#include "platform/time.h"

namespace vantrel::app::flag {

internal::cli::Flag NewNetworkInterface();
// Default 3 s, environment "VANTREL_TIMEOUT".
internal::cli::Flag NewTimeoutFlag();

std::string GetNetworkInterfaceFlag(const internal::cli::CommandContext& ctx);
Duration GetTimeoutFlag(const internal::cli::CommandContext& ctx);

}  // namespace vantrel::app::flag

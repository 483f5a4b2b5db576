/*
 * Defines the network interface and timeout flags and reads their values back by the same name
 * constants.
 */
#include "internal/app/vantrel/flag/version_flags.h"

#include <chrono>

namespace vantrel::app::flag {

namespace cli = internal::cli;

namespace {
constexpr std::string_view kInterface = "interface";
constexpr std::string_view kTimeout = "timeout";
}  // namespace

// "i" is a second spelling for the command line; the getter looks the value up under the main
// name.
cli::Flag NewNetworkInterface() {
  return cli::Flag{
      .Name = std::string(kInterface),
      .Aliases = {"i"},
      .Usage = "Network interface to bind for outgoing connections",
  };
}

// The default is built as a Duration, the type the getter returns. "3s" is separate display text
// and must follow any change to it.
cli::Flag NewTimeoutFlag() {
  return cli::Flag{
      .Name = std::string(kTimeout),
      .Kind = cli::FlagKind::Duration,
      .Usage = "Timeout for the command",
      .Default = cli::FlagValue(Duration(std::chrono::seconds(3))),
      .DefaultText = "3s",
      .EnvVar = "VANTREL_TIMEOUT",
  };
}

std::string GetNetworkInterfaceFlag(const cli::CommandContext& ctx) { return ctx.String(kInterface); }
Duration GetTimeoutFlag(const cli::CommandContext& ctx) { return ctx.DurationValue(kTimeout); }

}  // namespace vantrel::app::flag

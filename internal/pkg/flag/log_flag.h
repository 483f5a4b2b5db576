// The global flag `log` and the reading of log level words.
#pragma once

#include <string>
#include <string_view>

#include "internal/pkg/cli/command.h"
#include "pkg/log/level.h"

namespace vantrel::flag {

inline constexpr std::string_view kLogFlagName = "log";

// The flag `log` (alias "l", environment "AGENT_LOG") with `level` as its
// default, shown by its lower-case word.
internal::cli::Flag NewLogFlag(log::LogLevel level);
internal::cli::Flag NewLogFlagWithCategory(log::LogLevel level, std::string category);

// A level from a non-empty prefix of "trace", "debug", "information",
// "warning", "error" or "quiet", in any letter case; else "'<text>' is unknown".
Result<log::LogLevel> ParseLogLevel(std::string_view text);

// The level of the flag `log`; its check ran already, so a value that does
// not parse stops the process.
log::LogLevel MustParseLog(const internal::cli::CommandContext& ctx);

}  // namespace vantrel::flag

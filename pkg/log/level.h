// The log levels of the tool: a message of level L is written when the
// process-wide level is at most L; quiet writes nothing.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include <fmt/format.h>

namespace vantrel::log {

enum class LogLevel : int64_t {
  Trace = -2,
  Debug = -1,
  Info = 0,
  Warn = 1,
  Error = 2,
  Quiet = std::numeric_limits<int64_t>::max(),
};

// "trace", "debug", "info", "warn", "error", "quiet"; any other number stops
// the process with "unknown log level".
std::string_view String(LogLevel level);
// The same words in upper case.
std::string_view UpperString(LogLevel level);

}  // namespace vantrel::log

template <>
struct fmt::formatter<vantrel::log::LogLevel> : fmt::formatter<std::string_view> {
  auto format(vantrel::log::LogLevel l, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(vantrel::log::String(l), ctx);
  }
};

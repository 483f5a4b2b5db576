/*
 * Builds the log level flag and turns its text into a level. The flag's check and MustParseLog use
 * the same parser, so a value that passes the check also parses when the command reads it.
 */
#include "internal/pkg/flag/log_flag.h"

#include <array>
#include <cctype>
#include <utility>

#include "platform/fatal.h"

namespace vantrel::flag {

Result<log::LogLevel> ParseLogLevel(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, log::LogLevel>, 6> kWords{{
      {"trace", log::LogLevel::Trace},
      {"debug", log::LogLevel::Debug},
      {"information", log::LogLevel::Info},
      {"warning", log::LogLevel::Warn},
      {"error", log::LogLevel::Error},
      {"quiet", log::LogLevel::Quiet},
  }};
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Each word starts with the empty text, so without this test an empty value would come out as
  // trace.
  if (!lower.empty()) {
    for (const auto& [word, level] : kWords) {
      // The six words begin with different letters, so at most one can match. "Inf" becomes "inf"
      // and gives Info, while "warn1" is a prefix of none.
      if (word.starts_with(lower)) return level;
    }
  }
  return Fail(Errorf("'{}' is unknown", text));
}

internal::cli::Flag NewLogFlagWithCategory(log::LogLevel level, std::string category) {
  // The word must be one that ParseLogLevel accepts, because the default is parsed like a typed
  // value when the flag is not given.
  std::string word(log::String(level));
  return internal::cli::Flag{
      .Name = std::string(kLogFlagName),
      .Aliases = {"l"},
      .Kind = internal::cli::FlagKind::Text,
      .Usage = "Log `<level>` (t[race]|d[ebug]|i[nformation]|w[arning]|e[rror]|q[uiet])",
      .Default = internal::cli::FlagValue(word),
      .DefaultText = word,
      .EnvVar = "AGENT_LOG",
      .Category = std::move(category),
      .Check =
          [](const internal::cli::CommandContext& ctx) -> Error {
            // This is the parsed level; the lambda captures nothing, so the default passed to the
            // function plays no part in the check.
            Result<log::LogLevel> level = ParseLogLevel(ctx.String(kLogFlagName));
            if (!level) return Errorf("invalid '{}': {}", kLogFlagName, level.error());
            return {};
          },
  };
}

internal::cli::Flag NewLogFlag(log::LogLevel level) { return NewLogFlagWithCategory(level, ""); }

log::LogLevel MustParseLog(const internal::cli::CommandContext& ctx) {
  Result<log::LogLevel> level = ParseLogLevel(ctx.String(kLogFlagName));
  if (!level) Fatal(fmt::format("Unexpected log: {}", level.error()));
  return *level;
}

}  // namespace vantrel::flag

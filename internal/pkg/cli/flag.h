// Flag definitions of the command-line framework: typed flags with aliases,
// a default and the text help shows for it, an environment fallback, a help
// category, and a check that runs when the flag is set.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/time.h"

namespace vantrel::internal::cli {

class CommandContext;

enum class FlagKind {
  Text,
  TextList,  // may be given several times; each value is split at commas
  Switch,    // true when named; "=false" turns it off
  Int64,
  Uint64,
  Duration,
};

using FlagValue = std::variant<std::string, std::vector<std::string>, bool, int64_t, uint64_t, Duration>;

struct Flag {
  std::string Name{};
  std::vector<std::string> Aliases{};
  FlagKind Kind = FlagKind::Text;
  // The help text; a part in back quotes is the placeholder shown after the
  // flag's names (the back quotes are dropped from the text).
  std::string Usage{};
  // Empty means the kind's zero value.
  std::optional<FlagValue> Default{};
  // Shown in help as "(default: ...)"; empty shows nothing. Help never shows
  // a value taken from the command line or the environment.
  std::string DefaultText{};
  std::string EnvVar{};
  std::string Category{};
  bool Hidden = false;
  // Runs only when the flag is set, on the command line or through its
  // environment variable, after parsing and before the command's action.
  std::function<Error(const CommandContext&)> Check{};

  // All names, the flag's own first.
  std::vector<std::string> Names() const;
  FlagValue ZeroValue() const;
};

// Reads one value of a non-list kind (the list kind reads one piece).
Result<FlagValue> ParseFlagValue(FlagKind kind, std::string_view text);

// Splits a list flag's value at every comma and trims blanks around each piece.
std::vector<std::string> SplitListValue(std::string_view text);

}  // namespace vantrel::internal::cli

// Reads duration texts of the form the tool's flags and environment
// variables take: a sequence of decimal numbers, each with an optional
// fraction and a unit, such as "300ms", "1.5h" or "2h45m", with an optional
// sign. Units: "ns", "us" (or "µs"), "ms", "s", "m", "h". "0" needs no unit.
#pragma once

#include <string_view>

#include "platform/error.h"
#include "platform/time.h"

namespace vantrel::internal::cli {

Result<Duration> ParseDuration(std::string_view text);

}  // namespace vantrel::internal::cli

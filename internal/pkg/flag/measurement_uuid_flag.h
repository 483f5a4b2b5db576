// The flag `measurement-uuid`: the measurements to process.
#pragma once

#include <string_view>
#include <vector>

#include "internal/pkg/cli/command.h"
#include "platform/uuid.h"

namespace vantrel::flag {

inline constexpr std::string_view kMeasurementUuidFlagName = "measurement-uuid";

internal::cli::Flag NewMeasurementUuidsFlag();

// The UUIDs in the order given, repetitions kept; empty when none is given
// (all measurements are processed).
Result<std::vector<Uuid>> GetMeasurementUuids(const internal::cli::CommandContext& ctx);

}  // namespace vantrel::flag

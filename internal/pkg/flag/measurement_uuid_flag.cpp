/*
 * Defines a repeatable text flag and converts its entries to UUIDs when the command asks for them.
 * The flag has no check of its own, so a malformed entry first shows up in that conversion.
 */
#include "internal/pkg/flag/measurement_uuid_flag.h"

namespace vantrel::flag {

internal::cli::Flag NewMeasurementUuidsFlag() {
  return internal::cli::Flag{
      .Name = std::string(kMeasurementUuidFlagName),
      .Aliases = {"m"},
      .Kind = internal::cli::FlagKind::TextList,
      .Usage = "Measurement `<UUID>` to process. Can be specified multiple times. If not specified, all "
               "measurements will be processed",
  };
}

Result<std::vector<Uuid>> GetMeasurementUuids(const internal::cli::CommandContext& ctx) {
  std::vector<Uuid> uuids;
  for (const std::string& text : ctx.StringSlice(kMeasurementUuidFlagName)) {
    Result<Uuid> u = Uuid::Parse(text);
    // One bad entry rejects the whole list, and the parser's own error gives way to a fixed text.
    if (!u) return Fail(Errorf("invalid '{}': must be uuid string", kMeasurementUuidFlagName));
    uuids.push_back(*u);
  }
  return uuids;
}

}  // namespace vantrel::flag

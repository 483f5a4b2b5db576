// The mapping from a stored base-time type to the server's base-time type,
// priority and name.
#pragma once

#include <cstdint>
#include <string>

#include "pkg/model/schema/enums.h"
#include "pkg/openapi/corvane/model_measurement_base_time_type.h"
#include "platform/error.h"

namespace vantrel::command {

struct ServerBaseTimeType {
  openapi::MeasurementBaseTimeType Type;  // "undefined", "edge_rtc", "ntp", "gps" or "manual"
  int32_t Priority = 0;                   // the number of the stored type
  std::string Name;                       // the stored type in lower case
};

// "PERIPHERAL_RTC" -> undefined/10/peripheral_rtc, "EDGE_RTC" -> edge_rtc/20,
// "NTP" -> ntp/30, "GPS" -> gps/40, "MANUAL" -> manual/60. Any other text
// (export content can hold one) has no server type and fails with
// "unsupported base time type %q"; it never stops the process.
Result<ServerBaseTimeType> MustParseBaseTimeType(const schema::BaseTimeType& type);

}  // namespace vantrel::command

// The value sets of the schema's enumeration fields, in their declared order.
// The five base-time types serve both base-time-type fields.
#pragma once

#include <array>
#include <string_view>

namespace vantrel::entity::schema {

inline constexpr std::array<std::string_view, 5> kBaseTimeTypes = {"PERIPHERAL_RTC", "EDGE_RTC", "NTP", "GPS",
                                                                   "MANUAL"};
inline constexpr std::array<std::string_view, 2> kCollectionStates = {"COLLECTING", "COMPLETED"};
inline constexpr std::array<std::string_view, 4> kValidations = {"VALID", "TRASHED", "REMOVED", "BROKEN"};
inline constexpr std::array<std::string_view, 3> kUploadMethods = {"Auto", "Hold", "Export"};

}  // namespace vantrel::entity::schema

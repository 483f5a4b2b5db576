// The four text enumerations of the measurement model and their named values.
#pragma once

#include "platform/text_enum.h"

namespace vantrel::schema {

// The clock that a base time comes from.
using BaseTimeType = TextEnum<struct BaseTimeTypeTag>;
inline constexpr BaseTimeType::Constant kBaseTimeTypePeripheralRtc{"PERIPHERAL_RTC"};
inline constexpr BaseTimeType::Constant kBaseTimeTypeEdgeRtc{"EDGE_RTC"};
inline constexpr BaseTimeType::Constant kBaseTimeTypeNtp{"NTP"};
inline constexpr BaseTimeType::Constant kBaseTimeTypeGps{"GPS"};
inline constexpr BaseTimeType::Constant kBaseTimeTypeManual{"MANUAL"};
// What a failed parse yields; not one of the five types.
inline constexpr BaseTimeType::Constant kBaseTimeTypeUndefined{"BASETIME_UNDEFINED"};

// Whether the edge is still collecting data for a measurement; the empty
// text means not set.
using CollectionState = TextEnum<struct CollectionStateTag>;
inline constexpr CollectionState::Constant kCollectionStateCollecting{"COLLECTING"};
inline constexpr CollectionState::Constant kCollectionStateCompleted{"COMPLETED"};

// A measurement's standing with the server and the user.
using Validation = TextEnum<struct ValidationTag>;
inline constexpr Validation::Constant kValidationValid{"VALID"};
inline constexpr Validation::Constant kValidationTrashed{"TRASHED"};
inline constexpr Validation::Constant kValidationRemoved{"REMOVED"};
inline constexpr Validation::Constant kValidationBroken{"BROKEN"};

// How a sequence's data may leave the edge: uploaded, suspended, or pending
// export.
using UploadMethod = TextEnum<struct UploadMethodTag>;
inline constexpr UploadMethod::Constant kUploadMethodAuto{"Auto"};
inline constexpr UploadMethod::Constant kUploadMethodHold{"Hold"};
inline constexpr UploadMethod::Constant kUploadMethodExport{"Export"};

}  // namespace vantrel::schema

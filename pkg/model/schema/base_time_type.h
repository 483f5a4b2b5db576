// Reading a base-time type from stored text.
#pragma once

#include <string_view>

#include "pkg/model/schema/enums.h"
#include "platform/error.h"

namespace vantrel::schema {

// The base-time type named by `text` (exact, case-sensitive). Any other text
// fails with "invalid base time type: <text>"; a caller that needs the value
// of a failed parse takes kBaseTimeTypeUndefined.
Result<BaseTimeType> ParseBaseTimeType(std::string_view text);

// As ParseBaseTimeType, for stored texts that must be valid; the failure's
// text reads "unexpected base time type: <text>" and wraps the parse error.
// It is an error value, not a stop of the process: export content can hold
// such a text.
Result<BaseTimeType> MustParseBaseTimeType(std::string_view text);

}  // namespace vantrel::schema

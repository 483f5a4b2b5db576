/*
 * Looks the stored text up in the protobuf enum and picks the server constant by the number found,
 * which then also serves as the priority.
 */
#include "pkg/corvane/command/base_time_type.h"

#include <cctype>

#include "pkg/protos/agent/pb.h"
#include "platform/go_text.h"

namespace vantrel::command {

Result<ServerBaseTimeType> MustParseBaseTimeType(const schema::BaseTimeType& type) {
  const std::string& text = type.String();
  int32_t number = pb::BaseTimeTypeNumber(text);
  const openapi::MeasurementBaseTimeType* server = nullptr;
  switch (number) {
    // PERIPHERAL_RTC arrives here: a known type that the server calls undefined, so it succeeds.
    case 10: server = &openapi::kMeasurementBaseTimeTypeUndefined; break;
    case 20: server = &openapi::kMeasurementBaseTimeTypeEdgeRtc; break;
    case 30: server = &openapi::kMeasurementBaseTimeTypeNtp; break;
    case 40: server = &openapi::kMeasurementBaseTimeTypeGps; break;
    case 60: server = &openapi::kMeasurementBaseTimeTypeManual; break;
    default:
      return Fail(Errorf("unsupported base time type {}", go_text::Quote(text)));
  }
  std::string name = text;
  // The cast to unsigned char matters because std::tolower is undefined for negative char values
  // other than EOF.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ServerBaseTimeType{*server, number, std::move(name)};
}

}  // namespace vantrel::command

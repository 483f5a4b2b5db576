// The server's kinds of base time. A reply that carries any other text fails
// to read; writing sends the text as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace vantrel::openapi {

class MeasurementBaseTimeType {
 public:
  static constexpr std::string_view kTypeName = "MeasurementBaseTimeType";

  MeasurementBaseTimeType() = default;
  explicit MeasurementBaseTimeType(std::string text) : text_(std::move(text)) {}

  const std::string& String() const { return text_; }
  // True when the text is one of the allowed values, letter case included.
  bool IsValid() const;
  // A new reference holding a copy of the value.
  std::optional<MeasurementBaseTimeType> Ptr() const { return *this; }

  // Reads a JSON text. Null reads as the empty text; a text outside the
  // allowed values fails with "%+v is not a valid MeasurementBaseTimeType"
  // and leaves the value as it was.
  Error UnmarshalJSON(std::string_view json);
  // The same on a parsed JSON value (the client's reply reader).
  Error ReadJson(const nlohmann::json& json);

  bool operator==(const MeasurementBaseTimeType&) const = default;

 private:
  std::string text_;
};

inline const MeasurementBaseTimeType kMeasurementBaseTimeTypeEdgeRtc{"edge_rtc"};
inline const MeasurementBaseTimeType kMeasurementBaseTimeTypeNtp{"ntp"};
inline const MeasurementBaseTimeType kMeasurementBaseTimeTypeGps{"gps"};
inline const MeasurementBaseTimeType kMeasurementBaseTimeTypeApiFirstReceived{"api_first_received"};
inline const MeasurementBaseTimeType kMeasurementBaseTimeTypeVolatile{"volatile"};
inline const MeasurementBaseTimeType kMeasurementBaseTimeTypeManual{"manual"};
inline const MeasurementBaseTimeType kMeasurementBaseTimeTypeUndefined{"undefined"};

// The allowed values, in the server's order.
const std::vector<MeasurementBaseTimeType>& AllowedMeasurementBaseTimeTypeEnumValues();

}  // namespace vantrel::openapi

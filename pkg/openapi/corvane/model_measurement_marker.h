// A marker of a measurement: either a point or a range. The JSON form has no
// key of its own; it is the form of the variant held, and the record under
// "detail" decides which variant a reply holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "pkg/openapi/corvane/model_measurement_marker_point.h"
#include "pkg/openapi/corvane/model_measurement_marker_range.h"

namespace vantrel::openapi {

class MeasurementMarker {
 public:
  static constexpr std::string_view kTypeName = "MeasurementMarker";

  // After a successful reading exactly one of them is set.
  std::optional<openapi::MeasurementMarkerPoint> MeasurementMarkerPoint;
  std::optional<openapi::MeasurementMarkerRange> MeasurementMarkerRange;

  // Reads one marker from its JSON text. Fails with "data matches more than
  // one schema in oneOf(MeasurementMarker)" or "data failed to match schemas
  // in oneOf(MeasurementMarker)", holding neither variant then.
  Error UnmarshalJSON(std::string_view json);
  // The same on a parsed JSON value (the client's reply reader).
  Error ReadJson(const nlohmann::json& json);

  // The JSON text of the point when set, else of the range when set, else an
  // empty text and no error.
  Result<std::string> MarshalJSON() const;

  // The held variant, the point first; null when neither is set or the
  // marker itself is absent.
  const MappedNullable* GetActualInstance() const;
  static const MappedNullable* GetActualInstance(const MeasurementMarker* m) {
    return m ? m->GetActualInstance() : nullptr;
  }
  // A copy of the held variant.
  std::variant<std::monostate, openapi::MeasurementMarkerPoint, openapi::MeasurementMarkerRange>
  GetActualInstanceValue() const;
};

}  // namespace vantrel::openapi

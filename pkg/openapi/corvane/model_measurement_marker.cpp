/*
 * Decides by trial whether a marker's JSON is a point or a range. ReadJson tries both variants
 * strictly and succeeds only when exactly one fits; otherwise it clears both members and returns
 * an error. Writing and the instance getters then look at the point first and the range second.
 */
#include "pkg/openapi/corvane/model_measurement_marker.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

namespace {

// Reads the marker's JSON strictly as one variant. An absent variant (JSON
// null) counts: it writes as null, which is not the empty object.
template <class V>
bool Matches(const nlohmann::json& json, std::optional<V>& out) {
  out.reset();
  // Null leaves out empty yet counts as a match, so a null marker matches both variants and
  // ReadJson fails with the "more than one schema" error.
  if (!json.is_null()) {
    V v;
    // A true Error means the JSON does not fit V; out has already been reset and stays empty.
    if (codec::Read(json, v, codec::Where{V::kTypeName, "", ReadMode{.strict = true}})) return false;
    out = std::move(v);
  }
  if (!out) return true;
  auto text = out->MarshalJSON();
  if (text && *text == "{}") {
    out.reset();
    return false;
  }
  return true;  // the variants declare no constraints to validate
}

}  // namespace

Error MeasurementMarker::ReadJson(const nlohmann::json& json) {
  bool point = Matches(json, MeasurementMarkerPoint);
  // The range is tried even after the point fits, since a marker that fits both must be refused.
  bool range = Matches(json, MeasurementMarkerRange);
  if (point && range) {
    MeasurementMarkerPoint.reset();
    MeasurementMarkerRange.reset();
    return Error::New("data matches more than one schema in oneOf(MeasurementMarker)");
  }
  if (point || range) return {};
  MeasurementMarkerPoint.reset();
  MeasurementMarkerRange.reset();
  return Error::New("data failed to match schemas in oneOf(MeasurementMarker)");
}

Error MeasurementMarker::UnmarshalJSON(std::string_view json) {
  auto parsed = codec::Parse(json);
  if (!parsed) {
    MeasurementMarkerPoint.reset();
    MeasurementMarkerRange.reset();
    // Text that cannot be parsed gives the same message as text that fits neither variant; the
    // parser's own error is not passed on.
    return Error::New("data failed to match schemas in oneOf(MeasurementMarker)");
  }
  return ReadJson(*parsed);
}

Result<std::string> MeasurementMarker::MarshalJSON() const {
  if (MeasurementMarkerPoint) return MeasurementMarkerPoint->MarshalJSON();
  if (MeasurementMarkerRange) return MeasurementMarkerRange->MarshalJSON();
  return std::string();
}

const MappedNullable* MeasurementMarker::GetActualInstance() const {
  // The pointer leads into this marker, so it must not be used after the marker is read again or
  // destroyed.
  if (MeasurementMarkerPoint) return &*MeasurementMarkerPoint;
  if (MeasurementMarkerRange) return &*MeasurementMarkerRange;
  return nullptr;
}

std::variant<std::monostate, openapi::MeasurementMarkerPoint, openapi::MeasurementMarkerRange>
MeasurementMarker::GetActualInstanceValue() const {
  if (MeasurementMarkerPoint) return *MeasurementMarkerPoint;
  if (MeasurementMarkerRange) return *MeasurementMarkerRange;
  return std::monostate{};
}

}  // namespace vantrel::openapi

/*
 * Reads the kind of a base time and checks it against a fixed list. UnmarshalJSON parses the text
 * and passes the result to ReadJson, which fills a separate candidate and replaces the held value
 * only once IsValid accepts it. A new kind therefore has to be added to the list below as well as
 * to the header's constants.
 */
#include "pkg/openapi/corvane/model_measurement_base_time_type.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

const std::vector<MeasurementBaseTimeType>& AllowedMeasurementBaseTimeTypeEnumValues() {
  static const std::vector<MeasurementBaseTimeType> values = {
      kMeasurementBaseTimeTypeEdgeRtc,          kMeasurementBaseTimeTypeNtp,      kMeasurementBaseTimeTypeGps,
      kMeasurementBaseTimeTypeApiFirstReceived, kMeasurementBaseTimeTypeVolatile, kMeasurementBaseTimeTypeManual,
      kMeasurementBaseTimeTypeUndefined};
  return values;
}

bool MeasurementBaseTimeType::IsValid() const {
  for (const auto& v : AllowedMeasurementBaseTimeTypeEnumValues()) {
    if (v.text_ == text_) return true;
  }
  return false;
}

Error MeasurementBaseTimeType::ReadJson(const nlohmann::json& json) {
  std::string text;
  // Null skips the read and leaves the text empty; the check below then refuses it, as the list
  // has no empty entry.
  if (!json.is_null()) {
    if (Error err = codec::ReadText(json, text, codec::Where{kTypeName, "", ReadMode{}})) return err;
  }
  MeasurementBaseTimeType candidate(std::move(text));
  if (!candidate.IsValid()) return Errorf("{} is not a valid MeasurementBaseTimeType", candidate.text_);
  *this = std::move(candidate);
  return {};
}

Error MeasurementBaseTimeType::UnmarshalJSON(std::string_view json) {
  auto parsed = codec::Parse(json);
  if (!parsed) return parsed.error();
  return ReadJson(*parsed);
}

}  // namespace vantrel::openapi

// A marker over a stretch of a measurement.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_measurement_marker_detail_range.h"

namespace vantrel::openapi {

class MeasurementMarkerRange final : public MappedNullable {
 public:
  std::string Uuid;
  std::string Name;
  std::string Description;
  // Plain text that plays no part in choosing the variant; a strict read of the whole object does
  // that.
  std::string Type;
  // JSON null until set, so test its kind before looking up keys in it.
  nlohmann::json Tag;
  std::string CreatedAt;
  std::string CreatedBy;
  std::string UpdatedAt;
  std::string UpdatedBy;
  // Carries start_elapsed_time and end_elapsed_time, which the point's detail does not bind, so a
  // strict read as a point does not accept them.
  MeasurementMarkerDetailRange Detail;

  OPENAPI_REQUIRED(MeasurementMarkerRange, std::string, Uuid)
  OPENAPI_REQUIRED(MeasurementMarkerRange, std::string, Name)
  OPENAPI_REQUIRED(MeasurementMarkerRange, std::string, Description)
  OPENAPI_REQUIRED(MeasurementMarkerRange, std::string, Type)
  OPENAPI_FREE_OBJECT(MeasurementMarkerRange, Tag)
  OPENAPI_REQUIRED(MeasurementMarkerRange, std::string, CreatedAt)
  OPENAPI_REQUIRED(MeasurementMarkerRange, std::string, CreatedBy)
  OPENAPI_REQUIRED(MeasurementMarkerRange, std::string, UpdatedAt)
  OPENAPI_REQUIRED(MeasurementMarkerRange, std::string, UpdatedBy)
  OPENAPI_REQUIRED(MeasurementMarkerRange, MeasurementMarkerDetailRange, Detail)

  OPENAPI_MODEL(MeasurementMarkerRange)
};

}  // namespace vantrel::openapi

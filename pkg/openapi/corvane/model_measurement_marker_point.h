// A marker at one point of a measurement.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_measurement_marker_detail_point.h"

namespace vantrel::openapi {

class MeasurementMarkerPoint final : public MappedNullable {
 public:
  std::string Uuid;
  std::string Name;
  std::string Description;
  // MeasurementMarker does not look at this text when it chooses between point and range.
  std::string Type;
  // Holds free-form JSON; a default-built value is JSON null, not an empty object.
  nlohmann::json Tag;
  std::string CreatedAt;
  std::string CreatedBy;
  std::string UpdatedAt;
  std::string UpdatedBy;
  // The one member whose type differs from MeasurementMarkerRange. Its occurred_elapsed_time key
  // is what lets a strict read tell a point from a range.
  MeasurementMarkerDetailPoint Detail;

  OPENAPI_REQUIRED(MeasurementMarkerPoint, std::string, Uuid)
  OPENAPI_REQUIRED(MeasurementMarkerPoint, std::string, Name)
  OPENAPI_REQUIRED(MeasurementMarkerPoint, std::string, Description)
  OPENAPI_REQUIRED(MeasurementMarkerPoint, std::string, Type)
  OPENAPI_FREE_OBJECT(MeasurementMarkerPoint, Tag)
  OPENAPI_REQUIRED(MeasurementMarkerPoint, std::string, CreatedAt)
  OPENAPI_REQUIRED(MeasurementMarkerPoint, std::string, CreatedBy)
  OPENAPI_REQUIRED(MeasurementMarkerPoint, std::string, UpdatedAt)
  OPENAPI_REQUIRED(MeasurementMarkerPoint, std::string, UpdatedBy)
  OPENAPI_REQUIRED(MeasurementMarkerPoint, MeasurementMarkerDetailPoint, Detail)

  OPENAPI_MODEL(MeasurementMarkerPoint)
};

}  // namespace vantrel::openapi

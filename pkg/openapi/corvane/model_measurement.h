// A measurement as the server reports it.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_measurement_base_time_type.h"
#include "pkg/openapi/corvane/model_measurement_marker.h"
#include "pkg/openapi/corvane/model_measurement_sequences_summary.h"

namespace vantrel::openapi {

// Plain members start at a default and cannot show that a value was missing; the four
// std::optional members can.
class Measurement final : public MappedNullable {
 public:
  std::string Uuid;
  std::string Name;
  std::string Description;
  Time Basetime;
  MeasurementBaseTimeType BasetimeType;
  std::optional<int64_t> MaxPriorityBasetimeId;
  std::string EdgeUuid;
  int64_t Duration = 0;
  std::optional<int64_t> MaxElapsedTime;
  // Three states are possible: absent, false and true. The optional itself tests true even when it
  // holds false, so look at the value as well.
  std::optional<bool> Completed;
  bool Protected = false;
  MeasurementSequencesSummary Sequences;
  // Absent differs from an empty list. Each element holds its own point or range, reached through
  // GetActualInstance.
  std::optional<std::vector<MeasurementMarker>> Markers;
  // Both stamps are Time here, while MeasBaseTime and the two marker variants keep theirs as text.
  Time CreatedAt;
  Time UpdatedAt;
  // A float keeps about seven significant digits, so compare it with a tolerance.
  float ProcessedRatio = 0;
  bool Ended = false;
  // Plain text with no list of allowed values, unlike BasetimeType.
  std::string Status;
  int64_t ReceivedDataPoints = 0;

  OPENAPI_REQUIRED(Measurement, std::string, Uuid)
  OPENAPI_REQUIRED(Measurement, std::string, Name)
  OPENAPI_REQUIRED(Measurement, std::string, Description)
  OPENAPI_REQUIRED(Measurement, Time, Basetime)
  OPENAPI_REQUIRED(Measurement, MeasurementBaseTimeType, BasetimeType)
  OPENAPI_OPTIONAL(Measurement, int64_t, MaxPriorityBasetimeId)
  OPENAPI_REQUIRED(Measurement, std::string, EdgeUuid)
  OPENAPI_REQUIRED(Measurement, int64_t, Duration)
  OPENAPI_OPTIONAL(Measurement, int64_t, MaxElapsedTime)
  OPENAPI_OPTIONAL(Measurement, bool, Completed)
  OPENAPI_REQUIRED(Measurement, bool, Protected)
  OPENAPI_REQUIRED(Measurement, MeasurementSequencesSummary, Sequences)
  OPENAPI_OPTIONAL(Measurement, std::vector<MeasurementMarker>, Markers)
  OPENAPI_REQUIRED(Measurement, Time, CreatedAt)
  OPENAPI_REQUIRED(Measurement, Time, UpdatedAt)
  OPENAPI_REQUIRED(Measurement, float, ProcessedRatio)
  OPENAPI_REQUIRED(Measurement, bool, Ended)
  OPENAPI_REQUIRED(Measurement, std::string, Status)
  OPENAPI_REQUIRED(Measurement, int64_t, ReceivedDataPoints)

  OPENAPI_MODEL(Measurement)
};

}  // namespace vantrel::openapi

/*
 * Maps the create body to its JSON keys and builds one from the four values bound as required,
 * leaving the caller to fill in the five optional members afterwards.
 */
#include "pkg/openapi/corvane/model_meas_create.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(MeasCreate, Optional("name", &MeasCreate::Name), Optional("description", &MeasCreate::Description),
                     Required("basetime", &MeasCreate::Basetime), Required("basetime_type", &MeasCreate::BasetimeType),
                     Optional("basetime_priority", &MeasCreate::BasetimePriority),
                     Optional("basetime_name", &MeasCreate::BasetimeName),
                     Optional("basetime_elapsed_time", &MeasCreate::BasetimeElapsedTime),
                     Required("edge_uuid", &MeasCreate::EdgeUuid), Required("protected", &MeasCreate::Protected))

MeasCreate NewMeasCreate(Time basetime, MeasurementBaseTimeType basetime_type, std::string edge_uuid, bool protected_) {
  MeasCreate m;
  m.Basetime = basetime;
  // Nothing is checked here; IsValid tells whether the kind is an allowed one.
  m.BasetimeType = std::move(basetime_type);
  m.EdgeUuid = std::move(edge_uuid);
  // The parameter ends in an underscore because protected is a C++ keyword; the JSON key has none.
  m.Protected = protected_;
  return m;
}

}  // namespace vantrel::openapi

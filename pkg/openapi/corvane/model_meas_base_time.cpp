/*
 * Maps a reported base time to its eight JSON keys, all bound as required, with the type key going
 * to MeasurementBaseTimeType, whose own reader refuses text outside its list.
 */
#include "pkg/openapi/corvane/model_meas_base_time.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(MeasBaseTime, Required("id", &MeasBaseTime::Id), Required("type", &MeasBaseTime::Type),
                     Required("basetime", &MeasBaseTime::Basetime), Required("priority", &MeasBaseTime::Priority),
                     Required("name", &MeasBaseTime::Name), Required("elapsed_time", &MeasBaseTime::ElapsedTime),
                     Required("created_at", &MeasBaseTime::CreatedAt), Required("updated_at", &MeasBaseTime::UpdatedAt))

}  // namespace vantrel::openapi

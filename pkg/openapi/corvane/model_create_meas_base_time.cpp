/*
 * Ties the four members of the create body to their JSON keys, each bound as required, and builds
 * a filled body from plain values.
 */
#include "pkg/openapi/corvane/model_create_meas_base_time.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(CreateMeasBaseTime, Required("basetime", &CreateMeasBaseTime::Basetime),
                     Required("priority", &CreateMeasBaseTime::Priority), Required("name", &CreateMeasBaseTime::Name),
                     Required("elapsed_time", &CreateMeasBaseTime::ElapsedTime))

CreateMeasBaseTime NewCreateMeasBaseTime(Time basetime, int32_t priority, std::string name, int64_t elapsed_time) {
  CreateMeasBaseTime m;
  m.Basetime = basetime;
  m.Priority = priority;
  // The string arrives by value and is not read again, so its buffer can be handed over.
  m.Name = std::move(name);
  m.ElapsedTime = elapsed_time;
  return m;
}

}  // namespace vantrel::openapi

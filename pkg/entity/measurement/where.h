// Row filters of measurements.
#pragma once

#include <vector>

#include "pkg/entity/predicate/predicate.h"
#include "platform/uuid.h"

namespace vantrel::entity {
struct MeasurementTraits;
}

namespace vantrel::predicate {
// A row filter of measurements.
using Measurement = Of<entity::MeasurementTraits>;
}  // namespace vantrel::predicate

namespace vantrel::measurement {

// The row's id equals `id`.
predicate::Measurement ID(Uuid id);
// The row's id is one of `ids`.
predicate::Measurement IDIn(const std::vector<Uuid>& ids);

}  // namespace vantrel::measurement

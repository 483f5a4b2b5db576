// Row filters of base times.
#pragma once

#include <cstdint>

#include "pkg/entity/predicate/predicate.h"

namespace vantrel::entity {
struct BaseTimeTraits;
}

namespace vantrel::predicate {
// A row filter of base times.
using BaseTime = Of<entity::BaseTimeTraits>;
}  // namespace vantrel::predicate

namespace vantrel::basetime {

// The row's id equals `id`.
predicate::BaseTime ID(int64_t id);

}  // namespace vantrel::basetime

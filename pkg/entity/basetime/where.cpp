/*
 * Builds the id filter as an equality predicate on the id column.
 */
#include "pkg/entity/basetime/where.h"

#include "pkg/entity/basetime/basetime.h"

namespace vantrel::basetime {

predicate::BaseTime ID(int64_t id) { return predicate::FieldEQ(kFieldID, id); }

}  // namespace vantrel::basetime

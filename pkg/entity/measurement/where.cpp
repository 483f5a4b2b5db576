/*
 * Each filter pairs the id column with its argument and leaves building the predicate to FieldEQ
 * or FieldIn.
 */
#include "pkg/entity/measurement/where.h"

#include "pkg/entity/measurement/measurement.h"

namespace vantrel::measurement {

predicate::Measurement ID(Uuid id) { return predicate::FieldEQ(kFieldID, id); }
predicate::Measurement IDIn(const std::vector<Uuid>& ids) { return predicate::FieldIn(kFieldID, ids); }

}  // namespace vantrel::measurement

/*
 * Builds the id filters of sequences by binding the id column to the shared predicates.
 */
#include "pkg/entity/sequence/where.h"

#include "pkg/entity/sequence/sequence.h"

namespace vantrel::sequence {

predicate::Sequence ID(Uuid id) { return predicate::FieldEQ(kFieldID, id); }
predicate::Sequence IDIn(const std::vector<Uuid>& ids) { return predicate::FieldIn(kFieldID, ids); }

}  // namespace vantrel::sequence

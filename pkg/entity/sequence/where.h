// Row filters of sequences.
#pragma once

#include <vector>

#include "pkg/entity/predicate/predicate.h"
#include "platform/uuid.h"

namespace vantrel::entity {
struct SequenceTraits;
}

namespace vantrel::predicate {
// A row filter of sequences.
using Sequence = Of<entity::SequenceTraits>;
}  // namespace vantrel::predicate

namespace vantrel::sequence {

// The row's id equals `id`.
predicate::Sequence ID(Uuid id);
// The row's id is one of `ids`.
predicate::Sequence IDIn(const std::vector<Uuid>& ids);

}  // namespace vantrel::sequence

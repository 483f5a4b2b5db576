// Row filters of chunks.
#pragma once

#include <cstdint>
#include <vector>

#include "pkg/entity/predicate/predicate.h"
#include "pkg/entity/sequence/where.h"

namespace vantrel::entity {
struct ChunkTraits;
}

namespace vantrel::predicate {
// A row filter of chunks.
using Chunk = Of<entity::ChunkTraits>;
}  // namespace vantrel::predicate

namespace vantrel::chunk {

// The row's id is greater than `id`.
predicate::Chunk IDGT(uint64_t id);
// The row's id is one of `ids`; an empty list matches no row.
predicate::Chunk IDIn(const std::vector<uint64_t>& ids);
// The chunk's sequence is a sequences row that meets every filter.
predicate::Chunk HasSequenceWith(std::vector<predicate::Sequence> preds);

}  // namespace vantrel::chunk

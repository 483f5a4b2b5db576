/*
 * Builds row filters for chunks, on the id or through the owning sequence.
 */
#include "pkg/entity/chunk/where.h"

#include "pkg/entity/chunk/chunk.h"
#include "platform/sql/graph.h"

namespace vantrel::chunk {

predicate::Chunk IDGT(uint64_t id) { return predicate::FieldGT(kFieldID, id); }
predicate::Chunk IDIn(const std::vector<uint64_t>& ids) { return predicate::FieldIn(kFieldID, ids); }

// The returned filter owns the list, since it runs after this call has ended; every sequence
// filter is applied to the same target selector.
predicate::Chunk HasSequenceWith(std::vector<predicate::Sequence> preds) {
  return [preds = std::move(preds)](sqlrt::Selector& s) {
    std::shared_ptr<sqlrt::Step> step = newSequenceStep();
    sqlrt::HasNeighborsWith(s, *step, [&preds](sqlrt::Selector& target) {
      for (const predicate::Sequence& p : preds) p(target);
    });
  };
}

}  // namespace vantrel::chunk

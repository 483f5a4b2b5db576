/*
 * Leads from chunk queries, selections, records and clients to the owning sequence, each call
 * forwarding to the generic edge code with edge index 0. The bodies need the complete
 * SequenceQuery, which the chunk headers only declare.
 */
#include "pkg/entity/chunk_query.h"

#include <utility>

#include "pkg/entity/basetime_query.h"
#include "pkg/entity/chunk_client.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement_query.h"
#include "pkg/entity/query_impl.h"
#include "pkg/entity/sequence_query.h"

namespace vantrel::entity {

VANTREL_ENTITY_QUERY_TEMPLATES(template, Chunk);

ChunkQuery& ChunkQuery::WithSequence(std::vector<std::function<void(SequenceQuery&)>> opts) {
  return WithEdge<0>(std::move(opts));
}
SequenceQuery ChunkQuery::QuerySequence() const { return QueryEdge<0>(); }

// Returns a copy of the inner query, not the selection, so a chain goes on as a ChunkQuery.
ChunkQuery ChunkSelect::WithSequence(std::vector<std::function<void(SequenceQuery&)>> opts) {
  return query_.WithSequence(std::move(opts));
}
SequenceQuery ChunkSelect::QuerySequence() const { return query_.QuerySequence(); }

SequenceQuery Chunk::QuerySequence() const { return RecordEdgeQuery<ChunkTraits, 0>(config, *this); }

SequenceQuery ChunkClient::QuerySequence(const entity::Chunk& c) const {
  return RecordEdgeQuery<ChunkTraits, 0>(config, c);
}

}  // namespace vantrel::entity

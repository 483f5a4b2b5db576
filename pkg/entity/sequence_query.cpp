/*
 * Gives the generic edge templates their typed names for sequences, with position 0 for the
 * measurement and 1 for the chunks, the same order as kEdges. An edge can be loaded along with a
 * query, or followed from a query, a select, a record or a client. The bodies sit here because the
 * header only forward-declares the query types that they return by value.
 */
#include "pkg/entity/sequence_query.h"

#include <utility>

#include "pkg/entity/basetime_query.h"
#include "pkg/entity/chunk_query.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement_query.h"
#include "pkg/entity/query_impl.h"
#include "pkg/entity/sequence_client.h"

namespace vantrel::entity {

VANTREL_ENTITY_QUERY_TEMPLATES(template, Sequence);

SequenceQuery& SequenceQuery::WithMeasurement(std::vector<std::function<void(MeasurementQuery&)>> opts) {
  return WithEdge<0>(std::move(opts));
}
SequenceQuery& SequenceQuery::WithChunks(std::vector<std::function<void(ChunkQuery&)>> opts) {
  return WithEdge<1>(std::move(opts));
}
MeasurementQuery SequenceQuery::QueryMeasurement() const { return QueryEdge<0>(); }
ChunkQuery SequenceQuery::QueryChunks() const { return QueryEdge<1>(); }

// Returns by value, so the reference from query_ is copied and the chain goes on as a query, no
// longer as a select.
SequenceQuery SequenceSelect::WithMeasurement(std::vector<std::function<void(MeasurementQuery&)>> opts) {
  return query_.WithMeasurement(std::move(opts));
}
SequenceQuery SequenceSelect::WithChunks(std::vector<std::function<void(ChunkQuery&)>> opts) {
  return query_.WithChunks(std::move(opts));
}
MeasurementQuery SequenceSelect::QueryMeasurement() const { return query_.QueryMeasurement(); }
ChunkQuery SequenceSelect::QueryChunks() const { return query_.QueryChunks(); }

MeasurementQuery Sequence::QueryMeasurement() const { return RecordEdgeQuery<SequenceTraits, 0>(config, *this); }
ChunkQuery Sequence::QueryChunks() const { return RecordEdgeQuery<SequenceTraits, 1>(config, *this); }

// Uses this client's configuration, whereas the record's own method above uses the one stored in
// the record.
MeasurementQuery SequenceClient::QueryMeasurement(const entity::Sequence& s) const {
  return RecordEdgeQuery<SequenceTraits, 0>(config, s);
}
ChunkQuery SequenceClient::QueryChunks(const entity::Sequence& s) const {
  return RecordEdgeQuery<SequenceTraits, 1>(config, s);
}

}  // namespace vantrel::entity

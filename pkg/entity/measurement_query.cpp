#include "pkg/entity/measurement_query.h"

#include <utility>

#include "pkg/entity/basetime_query.h"
#include "pkg/entity/chunk_query.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement_client.h"
#include "pkg/entity/query_impl.h"
#include "pkg/entity/sequence_query.h"

namespace vantrel::entity {

VANTREL_ENTITY_QUERY_TEMPLATES(template, Measurement);

// The index is fixed at compile time and must agree with the edge order in MeasurementTraits.
MeasurementQuery& MeasurementQuery::WithBasetimes(std::vector<std::function<void(BaseTimeQuery&)>> opts) {
  return WithEdge<0>(std::move(opts));
}
MeasurementQuery& MeasurementQuery::WithSequences(std::vector<std::function<void(SequenceQuery&)>> opts) {
  return WithEdge<1>(std::move(opts));
}
BaseTimeQuery MeasurementQuery::QueryBasetimes() const { return QueryEdge<0>(); }
SequenceQuery MeasurementQuery::QuerySequences() const { return QueryEdge<1>(); }

// Applies the edge to the wrapped query, then returns a MeasurementQuery by value, so the chain
// continues on that object and not on this selection.
MeasurementQuery MeasurementSelect::WithBasetimes(std::vector<std::function<void(BaseTimeQuery&)>> opts) {
  return query_.WithBasetimes(std::move(opts));
}
MeasurementQuery MeasurementSelect::WithSequences(std::vector<std::function<void(SequenceQuery&)>> opts) {
  return query_.WithSequences(std::move(opts));
}
BaseTimeQuery MeasurementSelect::QueryBasetimes() const { return query_.QueryBasetimes(); }
SequenceQuery MeasurementSelect::QuerySequences() const { return query_.QuerySequences(); }

BaseTimeQuery Measurement::QueryBasetimes() const { return RecordEdgeQuery<MeasurementTraits, 0>(config, *this); }
SequenceQuery Measurement::QuerySequences() const { return RecordEdgeQuery<MeasurementTraits, 1>(config, *this); }

BaseTimeQuery MeasurementClient::QueryBasetimes(const entity::Measurement& m) const {
  return RecordEdgeQuery<MeasurementTraits, 0>(config, m);
}
SequenceQuery MeasurementClient::QuerySequences(const entity::Measurement& m) const {
  return RecordEdgeQuery<MeasurementTraits, 1>(config, m);
}

}  // namespace vantrel::entity

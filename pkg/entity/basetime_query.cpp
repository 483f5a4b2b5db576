/*
 * Gives the measurement edge its typed query methods on the base-time query, select, record and
 * client, each forwarding to the generic edge code with edge index 0.
 */
#include "pkg/entity/basetime_query.h"

#include <utility>

#include "pkg/entity/basetime_client.h"
#include "pkg/entity/chunk_query.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement_query.h"
#include "pkg/entity/query_impl.h"
#include "pkg/entity/sequence_query.h"

namespace vantrel::entity {

VANTREL_ENTITY_QUERY_TEMPLATES(template, BaseTime);

// The 0 is the place of MeasurementTraits in EdgeTargets and of Measurement in kEdgeMembers;
// reordering either changes what this loads.
BaseTimeQuery& BaseTimeQuery::WithMeasurement(std::vector<std::function<void(MeasurementQuery&)>> opts) {
  return WithEdge<0>(std::move(opts));
}
MeasurementQuery BaseTimeQuery::QueryMeasurement() const { return QueryEdge<0>(); }

// Changes query_ itself, then returns a copy of it, because the return type is a value here and
// not a reference.
BaseTimeQuery BaseTimeSelect::WithMeasurement(std::vector<std::function<void(MeasurementQuery&)>> opts) {
  return query_.WithMeasurement(std::move(opts));
}
MeasurementQuery BaseTimeSelect::QueryMeasurement() const { return query_.QueryMeasurement(); }

MeasurementQuery BaseTime::QueryMeasurement() const { return RecordEdgeQuery<BaseTimeTraits, 0>(config, *this); }

// Uses the client's configuration, where the record's own method uses the one stored in the
// record.
MeasurementQuery BaseTimeClient::QueryMeasurement(const entity::BaseTime& bt) const {
  return RecordEdgeQuery<BaseTimeTraits, 0>(config, bt);
}

}  // namespace vantrel::entity

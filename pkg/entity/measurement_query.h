// The typed query, select and group-by builders of measurements: the generic
// builders (query.h, select.h) with the names of the two edges.
#pragma once

#include <functional>
#include <vector>

#include "pkg/entity/instantiations.h"
#include "pkg/entity/measurement_record.h"
#include "pkg/entity/query.h"
#include "pkg/entity/select.h"

namespace vantrel::entity {

// Forward declarations suffice for the signatures below; a caller that uses the returned queries
// must include their own headers.
class BaseTimeQuery;
class SequenceQuery;

class MeasurementQuery : public QueryBuilder<MeasurementTraits> {
 public:
  using QueryBuilder::QueryBuilder;

  // Returns this query for chaining; without options the edge is requested unmodified.
  MeasurementQuery& WithBasetimes(std::vector<std::function<void(BaseTimeQuery&)>> opts = {});
  MeasurementQuery& WithSequences(std::vector<std::function<void(SequenceQuery&)>> opts = {});
  BaseTimeQuery QueryBasetimes() const;
  SequenceQuery QuerySequences() const;
};

class MeasurementSelect : public SelectBuilder<MeasurementTraits> {
 public:
  using SelectBuilder::SelectBuilder;

  // Returns a query by value, so calls chained after it no longer act on the selection.
  MeasurementQuery WithBasetimes(std::vector<std::function<void(BaseTimeQuery&)>> opts = {});
  MeasurementQuery WithSequences(std::vector<std::function<void(SequenceQuery&)>> opts = {});
  BaseTimeQuery QueryBasetimes() const;
  SequenceQuery QuerySequences() const;
};

class MeasurementGroupBy : public GroupByBuilder<MeasurementTraits> {
 public:
  using GroupByBuilder::GroupByBuilder;
};

VANTREL_ENTITY_QUERY_TEMPLATES(extern template, Measurement);

}  // namespace vantrel::entity

// The typed query, select and group-by builders of base times: the generic
// builders (query.h, select.h) with the name of the owner edge.
#pragma once

#include <functional>
#include <vector>

#include "pkg/entity/basetime_record.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/query.h"
#include "pkg/entity/select.h"

namespace vantrel::entity {

class MeasurementQuery;

class BaseTimeQuery : public QueryBuilder<BaseTimeTraits> {
 public:
  using QueryBuilder::QueryBuilder;

  BaseTimeQuery& WithMeasurement(std::vector<std::function<void(MeasurementQuery&)>> opts = {});
  MeasurementQuery QueryMeasurement() const;
};

class BaseTimeSelect : public SelectBuilder<BaseTimeTraits> {
 public:
  using SelectBuilder::SelectBuilder;

  BaseTimeQuery WithMeasurement(std::vector<std::function<void(MeasurementQuery&)>> opts = {});
  MeasurementQuery QueryMeasurement() const;
};

class BaseTimeGroupBy : public GroupByBuilder<BaseTimeTraits> {
 public:
  using GroupByBuilder::GroupByBuilder;
};

VANTREL_ENTITY_QUERY_TEMPLATES(extern template, BaseTime);

}  // namespace vantrel::entity

// The typed query, select and group-by builders of sequences: the generic
// builders (query.h, select.h) with the names of the owner and chunk edges.
#pragma once

#include <functional>
#include <vector>

#include "pkg/entity/instantiations.h"
#include "pkg/entity/query.h"
#include "pkg/entity/select.h"
#include "pkg/entity/sequence_record.h"

namespace vantrel::entity {

// Forward declarations are enough here, because the methods below only declare these types as
// results or reference parameters. Code that calls them needs the full headers.
class MeasurementQuery;
class ChunkQuery;

class SequenceQuery : public QueryBuilder<SequenceTraits> {
 public:
  using QueryBuilder::QueryBuilder;

  // With no options the edge is asked for as it stands; an option receives the neighbour's query
  // and can alter it.
  SequenceQuery& WithMeasurement(std::vector<std::function<void(MeasurementQuery&)>> opts = {});
  SequenceQuery& WithChunks(std::vector<std::function<void(ChunkQuery&)>> opts = {});
  MeasurementQuery QueryMeasurement() const;
  ChunkQuery QueryChunks() const;
};

class SequenceSelect : public SelectBuilder<SequenceTraits> {
 public:
  using SelectBuilder::SelectBuilder;

  SequenceQuery WithMeasurement(std::vector<std::function<void(MeasurementQuery&)>> opts = {});
  SequenceQuery WithChunks(std::vector<std::function<void(ChunkQuery&)>> opts = {});
  MeasurementQuery QueryMeasurement() const;
  ChunkQuery QueryChunks() const;
};

class SequenceGroupBy : public GroupByBuilder<SequenceTraits> {
 public:
  using GroupByBuilder::GroupByBuilder;
};

VANTREL_ENTITY_QUERY_TEMPLATES(extern template, Sequence);

}  // namespace vantrel::entity

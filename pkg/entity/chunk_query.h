// The typed query, select and group-by builders of chunks: the generic
// builders (query.h, select.h) with the name of the owner edge.
#pragma once

#include <functional>
#include <vector>

#include "pkg/entity/chunk_record.h"
#include "pkg/entity/instantiations.h"
#include "pkg/entity/query.h"
#include "pkg/entity/select.h"

namespace vantrel::entity {

class SequenceQuery;

class ChunkQuery : public QueryBuilder<ChunkTraits> {
 public:
  using QueryBuilder::QueryBuilder;

  ChunkQuery& WithSequence(std::vector<std::function<void(SequenceQuery&)>> opts = {});
  SequenceQuery QuerySequence() const;
};

class ChunkSelect : public SelectBuilder<ChunkTraits> {
 public:
  using SelectBuilder::SelectBuilder;

  ChunkQuery WithSequence(std::vector<std::function<void(SequenceQuery&)>> opts = {});
  SequenceQuery QuerySequence() const;
};

class ChunkGroupBy : public GroupByBuilder<ChunkTraits> {
 public:
  using GroupByBuilder::GroupByBuilder;
};

VANTREL_ENTITY_QUERY_TEMPLATES(extern template, Chunk);

}  // namespace vantrel::entity

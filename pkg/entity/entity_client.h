// The per-entity clients: each holds nothing but a copy of the configuration
// and reaches its entity's entries of the shared hook and interceptor lists.
// One template over the entity's traits; the typed clients name it.
#pragma once

#include <utility>
#include <vector>

#include "pkg/entity/basetime.h"
#include "pkg/entity/basetime_query.h"
#include "pkg/entity/chunk.h"
#include "pkg/entity/chunk_query.h"
#include "pkg/entity/config.h"
#include "pkg/entity/measurement.h"
#include "pkg/entity/measurement_query.h"
#include "pkg/entity/predicate/predicate.h"
#include "pkg/entity/query_traits.h"
#include "pkg/entity/sequence.h"
#include "pkg/entity/sequence_query.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/fatal.h"

namespace vantrel::entity {

template <class Traits>
class EntityClient {
 public:
  explicit EntityClient(entity::config c) : config(std::move(c)) {}

  // Appends to the entity's hook list, in the given order; builders made
  // afterwards see them.
  void Use(const std::vector<Hook>& hs) {
    auto& list = (*config.hooks).*Traits::kHooks;
    list.insert(list.end(), hs.begin(), hs.end());
  }
  // Appends to the entity's interceptor list; queries made afterwards see them.
  void Intercept(const std::vector<Interceptor>& is) {
    auto& list = (*config.inters).*Traits::kInters;
    list.insert(list.end(), is.begin(), is.end());
  }
  // The current lists.
  std::vector<Hook> Hooks() const { return (*config.hooks).*Traits::kHooks; }
  std::vector<Interceptor> Interceptors() const { return (*config.inters).*Traits::kInters; }

  // Query path: a new query of the entity on the configuration, and the one
  // row with the id (Only of the query: NotFoundError with the label when
  // there is none); GetX stops the process on an error.
  typename Traits::Query Query() const { return typename Traits::Query(config); }
  Result<std::shared_ptr<typename Traits::Record>> Get(const Context& ctx, const IdOf<Traits>& id) const {
    typename Traits::Query q = Query();
    q.Where(predicate::FieldEQ("id", id));
    return q.Only(ctx);
  }
  std::shared_ptr<typename Traits::Record> GetX(const Context& ctx, const IdOf<Traits>& id) const {
    auto rec = Get(ctx, id);
    if (!rec) Fatal(rec.error().Message());
    return std::move(*rec);
  }

  entity::config config;
};

class BaseTimeClient : public EntityClient<BaseTimeTraits> {
 public:
  using EntityClient::EntityClient;

  // Query path: the record's owner, on this client's configuration.
  MeasurementQuery QueryMeasurement(const entity::BaseTime& bt) const;
};
class ChunkClient : public EntityClient<ChunkTraits> {
 public:
  using EntityClient::EntityClient;

  // Query path: the record's owner, on this client's configuration.
  SequenceQuery QuerySequence(const entity::Chunk& c) const;
};
class MeasurementClient : public EntityClient<MeasurementTraits> {
 public:
  using EntityClient::EntityClient;

  // Query path: the record's base times and sequences, on this client's
  // configuration.
  BaseTimeQuery QueryBasetimes(const entity::Measurement& m) const;
  SequenceQuery QuerySequences(const entity::Measurement& m) const;
};
class SequenceClient : public EntityClient<SequenceTraits> {
 public:
  using EntityClient::EntityClient;

  // Query path: the record's owner and chunks, on this client's
  // configuration.
  MeasurementQuery QueryMeasurement(const entity::Sequence& s) const;
  ChunkQuery QueryChunks(const entity::Sequence& s) const;
};

}  // namespace vantrel::entity

// The per-entity clients: each holds nothing but a copy of the configuration
// and reaches its entity's entries of the shared hook and interceptor lists.
// One template over the entity's traits; the typed clients name it.
#pragma once

#include <utility>
#include <vector>

#include "pkg/entity/basetime.h"
#include "pkg/entity/chunk.h"
#include "pkg/entity/config.h"
#include "pkg/entity/measurement.h"
#include "pkg/entity/sequence.h"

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

  entity::config config;
};

class BaseTimeClient : public EntityClient<BaseTimeTraits> {
 public:
  using EntityClient::EntityClient;
};
class ChunkClient : public EntityClient<ChunkTraits> {
 public:
  using EntityClient::EntityClient;
};
class MeasurementClient : public EntityClient<MeasurementTraits> {
 public:
  using EntityClient::EntityClient;
};
class SequenceClient : public EntityClient<SequenceTraits> {
 public:
  using EntityClient::EntityClient;
};

}  // namespace vantrel::entity

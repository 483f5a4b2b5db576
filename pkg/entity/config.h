// The configuration every client, per-entity client, transaction, builder,
// query and record of the entity layer holds by value: the driver, the debug
// flag, the log function and the shared hook and interceptor lists.
#pragma once

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "pkg/entity/entities.h"
#include "pkg/entity/value.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/driver.h"

namespace vantrel::entity {

class Mutation;  // the generic change-set interface
class Query;     // the generic query seen by interceptors

// Runs a change set (entity.Mutator / MutateFunc).
using Mutator = std::function<Result<Value>(const Context&, Mutation&)>;
// Wraps a mutator in another; an empty function is an absent hook.
using Hook = std::function<Mutator(Mutator)>;

// Runs a query and returns its result.
using Querier = std::function<Result<std::any>(const Context&, Query&)>;
// Wraps a querier (intercept) and/or looks at a query before it is prepared
// (traverse); either may be empty.
struct Interceptor {
  std::function<Querier(Querier)> intercept;
  std::function<Error(const Context&, Query&)> traverse;
};

// One list per entity, in the order of the entity list: the mutation hooks
// (hooks) and the query interceptors (inters). Registration appends without
// a lock: it must end before the client is used from several threads.
template <class T>
struct PerEntityLists {
  std::array<std::vector<T>, kEntityCount> lists;

  template <class Traits>
  std::vector<T>& Of() {
    return lists[kEntityIndex<Traits>];
  }
  template <class Traits>
  const std::vector<T>& Of() const {
    return lists[kEntityIndex<Traits>];
  }
};
struct hooks : PerEntityLists<Hook> {};
struct inters : PerEntityLists<Interceptor> {};

struct config {
  std::shared_ptr<sqlrt::Driver> driver;
  bool debug = false;
  // Prints one line (the debug driver's log); NewClient sets a plain line
  // printer.
  std::function<void(std::string_view)> log;
  // Shared by every copy of the configuration; NewClient makes them.
  std::shared_ptr<entity::hooks> hooks;
  std::shared_ptr<entity::inters> inters;
};

// A client option: applied to the configuration by NewClient.
using Option = std::function<void(config&)>;

// The option that sets the driver.
Option Driver(std::shared_ptr<sqlrt::Driver> driver);

}  // namespace vantrel::entity

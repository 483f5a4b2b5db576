// The query builder of an entity, written once over its traits: filters,
// ordering, paging, the unique flag, selected fields, selector modifiers,
// eager-load requests and the path of an edge traversal, and the terminal
// operations that run it. The typed queries (MeasurementQuery, ...) derive
// from it and add the names of their edges.
//
// A query is a handle: copies share one builder, as the select builders,
// path functions and eager-load requests that refer to a query need; Clone
// makes an independent builder. A default-constructed query is none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "pkg/entity/config.h"
#include "pkg/entity/descriptor.h"
#include "pkg/entity/intercept.h"
#include "pkg/entity/predicate/predicate.h"
#include "pkg/entity/query_context.h"
#include "pkg/entity/query_traits.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/builder.h"
#include "platform/sql/graph.h"

namespace vantrel::entity {

// Functions applied to the selection of a statement when it is built.
using PredicateFunc = std::function<void(sqlrt::Selector&)>;
using OrderFunc = std::function<void(sqlrt::Selector&)>;
using ModifierFunc = std::function<void(sqlrt::Selector&)>;
// The rows a traversal starts from, built when the query is prepared.
using PathFunc = std::function<Result<std::shared_ptr<sqlrt::Selector>>(const Context&)>;

template <class Traits>
struct QueryState;

namespace query {
template <class Targets>
struct Requests;
template <class... T>
struct Requests<std::tuple<T...>> {
  using type = std::tuple<std::shared_ptr<QueryState<T>>...>;
};
}  // namespace query

// The builder's fields; shared by every copy of the handle.
template <class Traits>
struct QueryState {
  entity::config config;
  std::shared_ptr<QueryContext> ctx;  // the builder's own; select builders share it
  std::vector<OrderFunc> order;
  std::vector<Interceptor> inters;
  std::vector<PredicateFunc> predicates;
  // One child query per edge, in the record's edge order; null: not requested.
  typename query::Requests<typename Traits::EdgeTargets>::type with;
  std::vector<ModifierFunc> modifiers;
  std::shared_ptr<sqlrt::Selector> sql;  // set by prepareQuery from the path
  PathFunc path;
  bool withFKs = false;  // All also selects the foreign-key column
};

template <class Traits>
class QueryBuilder : public Query {
 public:
  using Self = typename Traits::Query;
  using Record = typename Traits::Record;
  using RecordPtr = std::shared_ptr<Record>;
  using Records = std::vector<RecordPtr>;
  using Id = IdOf<Traits>;
  using SelectType = typename Traits::Select;
  using GroupByType = typename Traits::GroupBy;
  using State = QueryState<Traits>;

  QueryBuilder() = default;
  // A new query on the configuration, as the per-entity client's Query makes
  // it: a query context of the entity's type and the configuration's
  // interceptors of the entity as they are now.
  explicit QueryBuilder(entity::config c) : state_(std::make_shared<State>()) {
    state_->ctx = std::make_shared<QueryContext>();
    state_->ctx->type = std::string(Traits::Descriptor().type_name);
    if (c.inters) state_->inters = c.inters->template Of<Traits>();
    state_->config = std::move(c);
  }
  explicit QueryBuilder(std::shared_ptr<State> state) : state_(std::move(state)) {}

  // False for none.
  explicit operator bool() const { return state_ != nullptr; }

  // Building operations: each changes the builder and returns it.
  // Only the entity's own filters (predicate::Of<Traits>) or plain
  // functions over the selection.
  template <predicate::FilterOf<Traits>... P>
  Self& Where(P&&... ps) {
    (state_->predicates.push_back(predicate::Of<Traits>(std::forward<P>(ps)).Func()), ...);
    return self();
  }
  Self& Where(std::vector<predicate::Of<Traits>> ps) {
    for (predicate::Of<Traits>& p : ps) state_->predicates.push_back(std::move(p).Func());
    return self();
  }
  Self& Limit(int64_t n) {
    state_->ctx->limit = n;
    return self();
  }
  Self& Offset(int64_t n) {
    state_->ctx->offset = n;
    return self();
  }
  Self& Unique(bool unique) {
    state_->ctx->unique = unique;
    return self();
  }
  template <class... O>
  Self& Order(O&&... os) {
    (state_->order.emplace_back(std::forward<O>(os)), ...);
    return self();
  }

  // An independent copy (none for none): its own context, lists and eager-load
  // requests (cloned), a copy of the intermediate selection, the same path;
  // withFKs is not copied.
  Self Clone() const;

  // Appends the modifiers and returns a select builder over this query with
  // no field added.
  template <class... M>
  SelectType Modify(M&&... ms) {
    (state_->modifiers.emplace_back(std::forward<M>(ms)), ...);
    return Select(std::vector<std::string>{});
  }
  // Appends the fields to the selected fields and returns a select builder
  // over this query.
  SelectType Select(std::vector<std::string> fields = {});
  template <std::convertible_to<std::string_view> F, class... More>
  SelectType Select(F&& field, More&&... more) {
    return Select(
        std::vector<std::string>{std::string(std::forward<F>(field)), std::string(std::forward<More>(more))...});
  }
  // Sets the selected fields to exactly these and returns a group-by
  // builder over this query.
  template <class... More>
  GroupByType GroupBy(std::string field, More&&... more) {
    return GroupByFields(std::vector<std::string>{std::move(field), std::string(std::forward<More>(more))...});
  }
  GroupByType GroupByFields(std::vector<std::string> fields);
  // Select with no field, then Aggregate on it.
  template <class... A>
  SelectType Aggregate(A&&... fns) {
    SelectType s = Select(std::vector<std::string>{});
    s.Aggregate(std::forward<A>(fns)...);
    return s;
  }

  // Terminal operations. First and FirstID set the limit to 1, Only and
  // OnlyID to 2, and IDs appends "id" to the selected fields; these stay on
  // the builder. No row: NotFoundError with the label; several for Only and
  // OnlyID: NotSingularError. The X forms stop the process on an error,
  // except FirstX and FirstIDX, which give the empty result on not-found.
  Result<RecordPtr> First(const Context& ctx);
  RecordPtr FirstX(const Context& ctx);
  Result<Id> FirstID(const Context& ctx);
  Id FirstIDX(const Context& ctx);
  Result<RecordPtr> Only(const Context& ctx);
  RecordPtr OnlyX(const Context& ctx);
  Result<Id> OnlyID(const Context& ctx);
  Id OnlyIDX(const Context& ctx);
  Result<Records> All(const Context& ctx);
  Records AllX(const Context& ctx);
  Result<std::vector<Id>> IDs(const Context& ctx);
  std::vector<Id> IDsX(const Context& ctx);
  Result<int64_t> Count(const Context& ctx);
  int64_t CountX(const Context& ctx);
  Result<bool> Exist(const Context& ctx);
  bool ExistX(const Context& ctx);

  // The steps that the select builders, eager loading and traversals share.
  // Interceptors' traversers, the field check, then the path.
  Error prepareQuery(const Context& ctx);
  // The spec that All and Count hand to the runtime.
  sqlrt::QuerySpec querySpec() const;
  // The selection that the select and group-by scans and the traversal paths
  // start from; errors recorded in it travel with it.
  std::shared_ptr<sqlrt::Selector> sqlQuery(const Context& ctx) const;
  // The row fetch with the eager loading of the requested edges.
  Result<Records> sqlAll(const Context& ctx);
  Result<int64_t> sqlCount(const Context& ctx);

  std::string TypeName() const override;
  std::shared_ptr<QueryContext> QueryCtx() const override { return state_->ctx; }

  // The builder's fields, for the generic parts of the query path (select
  // builders, eager loading, traversals).
  const std::shared_ptr<State>& state() const { return state_; }

 protected:
  // The request to load edge I: a new child query, the options applied to
  // it in order, replacing an earlier request of the edge.
  template <size_t I>
  Self& WithEdge(std::vector<std::function<void(typename EdgeTarget<Traits, I>::Query&)>> opts);
  // A new query of edge I's entity whose rows are the neighbours of this
  // query's rows, built each time the new query is prepared.
  template <size_t I>
  typename EdgeTarget<Traits, I>::Query QueryEdge() const;

  Self& self() { return static_cast<Self&>(*this); }

  std::shared_ptr<State> state_;
};

}  // namespace vantrel::entity

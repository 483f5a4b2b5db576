// The select and group-by builders of an entity, written once over its
// traits: a statement over chosen columns, aggregate expressions or groups of
// the query they wrap, whose rows go straight into a caller's list. A select
// builder also offers the operations of its query (they act on the query and
// return what the query's operation returns); a group-by builder offers the
// typed scanner only.
#pragma once

#include <any>
#include <string>
#include <utility>
#include <vector>

#include "pkg/entity/intercept.h"
#include "pkg/entity/query.h"
#include "pkg/entity/query_context.h"
#include "pkg/entity/scan_target.h"
#include "pkg/entity/selector.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::entity {

// Runs builder.sqlScan for the root query through the interceptors (the
// first outermost), then takes back into the target what the chain returned.
// The final querier refuses a query of another type ("unexpected query type
// %T").
template <class QueryT, class BuilderT>
Error scanWithInterceptors(const Context& ctx, QueryT& root, BuilderT& builder, const std::vector<Interceptor>& inters,
                           const ScanTarget& target) {
  Querier q = [&builder, &target](const Context& c, Query& query) -> Result<std::any> {
    auto* typed = dynamic_cast<QueryT*>(&query);
    if (typed == nullptr) return Fail(UnexpectedQueryType(query));
    if (Error err = builder.sqlScan(c, *typed, target)) return Fail(err);
    return target.Ref();
  };
  for (auto it = inters.rbegin(); it != inters.rend(); ++it) {
    if (it->intercept) q = it->intercept(std::move(q));
  }
  Result<std::any> v = q(ctx, root);
  if (!v) return v.error();
  target.Take(*v);
  return {};
}

template <class Traits>
class SelectBuilder : public selector {
 public:
  using QueryType = typename Traits::Query;
  using Self = typename Traits::Select;
  using GroupByType = typename Traits::GroupBy;
  using RecordPtr = typename QueryBuilder<Traits>::RecordPtr;
  using Records = typename QueryBuilder<Traits>::Records;
  using Id = IdOf<Traits>;

  explicit SelectBuilder(QueryType query)
      : selector(Traits::Descriptor().label, query.state()->ctx), query_(std::move(query)) {}

  // Marks the call "Select", prepares the query and runs the statement: the
  // query's fields (every column when none) and the modifiers' selection,
  // then the aggregates (replacing the selection when no field is selected,
  // appended otherwise). A selection with a recorded error never runs.
  Error Scan(const Context& ctx, ScanTarget target) override {
    Context c = setContextOp(ctx, query_.state()->ctx, kOpSelect);
    if (Error err = query_.prepareQuery(c)) return err;
    return scanWithInterceptors(c, query_, *this, query_.state()->inters, target);
  }
  template <class... A>
  Self& Aggregate(A&&... funcs) {
    (fns.emplace_back(std::forward<A>(funcs)), ...);
    return self();
  }
  // Appends the modifiers to the query's and returns this builder.
  template <class... M>
  Self& Modify(M&&... ms) {
    (query_.state()->modifiers.emplace_back(std::forward<M>(ms)), ...);
    return self();
  }

  // The query's operations, applied to the query.
  template <predicate::FilterOf<Traits>... P>
  QueryType Where(P&&... ps) {
    query_.Where(std::forward<P>(ps)...);
    return query_;
  }
  QueryType Limit(int64_t n) { return query_.Limit(n); }
  QueryType Offset(int64_t n) { return query_.Offset(n); }
  QueryType Unique(bool unique) { return query_.Unique(unique); }
  template <class... O>
  QueryType Order(O&&... os) {
    query_.Order(std::forward<O>(os)...);
    return query_;
  }
  QueryType Clone() const { return query_.Clone(); }
  template <class... F>
  Self Select(F&&... fields) {
    return query_.Select(std::forward<F>(fields)...);
  }
  template <class... More>
  GroupByType GroupBy(std::string field, More&&... more) {
    return query_.GroupBy(std::move(field), std::forward<More>(more)...);
  }
  Result<Records> All(const Context& ctx) { return query_.All(ctx); }
  Records AllX(const Context& ctx) { return query_.AllX(ctx); }
  Result<RecordPtr> First(const Context& ctx) { return query_.First(ctx); }
  RecordPtr FirstX(const Context& ctx) { return query_.FirstX(ctx); }
  Result<Id> FirstID(const Context& ctx) { return query_.FirstID(ctx); }
  Id FirstIDX(const Context& ctx) { return query_.FirstIDX(ctx); }
  Result<RecordPtr> Only(const Context& ctx) { return query_.Only(ctx); }
  RecordPtr OnlyX(const Context& ctx) { return query_.OnlyX(ctx); }
  Result<Id> OnlyID(const Context& ctx) { return query_.OnlyID(ctx); }
  Id OnlyIDX(const Context& ctx) { return query_.OnlyIDX(ctx); }
  Result<std::vector<Id>> IDs(const Context& ctx) { return query_.IDs(ctx); }
  std::vector<Id> IDsX(const Context& ctx) { return query_.IDsX(ctx); }
  Result<int64_t> Count(const Context& ctx) { return query_.Count(ctx); }
  int64_t CountX(const Context& ctx) { return query_.CountX(ctx); }
  Result<bool> Exist(const Context& ctx) { return query_.Exist(ctx); }
  bool ExistX(const Context& ctx) { return query_.ExistX(ctx); }

  // Builds and runs the statement for `root` and fills the target.
  Error sqlScan(const Context& ctx, QueryType& root, const ScanTarget& target) {
    std::shared_ptr<sqlrt::Selector> s = root.sqlQuery(ctx);
    std::vector<std::string> aggregation;
    aggregation.reserve(fns.size());
    for (const AggregateFunc& fn : fns) aggregation.push_back(fn(*s));
    if (!aggregation.empty()) {
      if (flds->fields.empty()) s->ClearSelect();
      for (std::string& a : aggregation) s->AppendSelectExpr(std::move(a));
    }
    auto q = s->Query();
    if (!q) return q.error();
    return root.state()->config.driver->Query(ctx, q->first, q->second, target.Rows());
  }

 protected:
  Self& self() { return static_cast<Self&>(*this); }

  QueryType query_;
};

template <class Traits>
class GroupByBuilder : public selector {
 public:
  using QueryType = typename Traits::Query;
  using Self = typename Traits::GroupBy;

  explicit GroupByBuilder(QueryType query)
      : selector(Traits::Descriptor().label, query.state()->ctx), build(std::move(query)) {}

  // Marks the call "GroupBy", prepares the query and runs the statement: the
  // group-by fields then the aggregates, grouped by the fields. A recorded
  // error is returned before any statement.
  Error Scan(const Context& ctx, ScanTarget target) override {
    Context c = setContextOp(ctx, build.state()->ctx, kOpGroupBy);
    if (Error err = build.prepareQuery(c)) return err;
    return scanWithInterceptors(c, build, *this, build.state()->inters, target);
  }
  template <class... A>
  Self& Aggregate(A&&... funcs) {
    (fns.emplace_back(std::forward<A>(funcs)), ...);
    return static_cast<Self&>(*this);
  }

  Error sqlScan(const Context& ctx, QueryType& root, const ScanTarget& target) {
    std::shared_ptr<sqlrt::Selector> s = root.sqlQuery(ctx);
    s->ClearSelect();
    std::vector<std::string> aggregation;
    aggregation.reserve(fns.size());
    for (const AggregateFunc& fn : fns) aggregation.push_back(fn(*s));
    const std::vector<std::string> fields = s->Columns(flds->fields);
    if (s->SelectedColumns().empty()) {
      s->Select(fields);
      for (std::string& a : aggregation) s->AppendSelectExpr(std::move(a));
    }
    s->GroupBy(fields);
    auto q = s->Query();
    if (!q) return q.error();
    return root.state()->config.driver->Query(ctx, q->first, q->second, target.Rows());
  }

 protected:
  QueryType build;
};

}  // namespace vantrel::entity

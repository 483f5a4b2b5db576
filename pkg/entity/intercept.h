// The generic query that interceptors see and the interceptor runner of All
// and Count: the final querier wrapped in the query's interceptors, the first
// one outermost, and the type test of the value the chain returns.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pkg/entity/config.h"
#include "pkg/entity/query_context.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::entity {

// A query of any entity (entity.Query). The four query builders derive from
// it; interceptors receive it and may downcast it.
class Query {
 public:
  virtual ~Query() = default;
  // The %T text of the query: "*entity.MeasurementQuery", ...
  virtual std::string TypeName() const = 0;
  // The query's own query context.
  virtual std::shared_ptr<QueryContext> QueryCtx() const = 0;
};

// The %T text of the values that queries hand around: "<nil>" for an empty
// value, "[]*entity.Measurement" (and the other three record lists),
// "*entity.Measurement", "[]uuid.UUID", "[]int64", "[]uint64", "[]string",
// "[]float64", "[]bool", "int64", "int", "string", "bool"; any other type by
// its C++ name.
std::string TypeNameOf(const std::type_info& type);
std::string AnyTypeName(const std::any& value);

// Wraps `final` in the interceptors, from the last to the first (entries
// without an intercept function leave the querier as it is), and runs the
// outermost querier with the query. Its error comes back as it is; a value
// that is no V gives "unexpected type %T returned from %T. expected type: %T".
template <class V>
Result<V> withInterceptors(const Context& ctx, Query& query, Querier final, const std::vector<Interceptor>& inters) {
  Querier q = std::move(final);
  for (auto it = inters.rbegin(); it != inters.rend(); ++it) {
    if (it->intercept) q = it->intercept(std::move(q));
  }
  Result<std::any> v = q(ctx, query);
  if (!v) return Fail(v.error());
  if (V* typed = std::any_cast<V>(&*v)) return std::move(*typed);
  return Fail(Errorf("unexpected type {} returned from {}. expected type: {}", AnyTypeName(*v), query.TypeName(),
                     TypeNameOf(typeid(V))));
}

// "unexpected query type %T": a querier handed a query of another entity.
Error UnexpectedQueryType(const Query& query);

}  // namespace vantrel::entity

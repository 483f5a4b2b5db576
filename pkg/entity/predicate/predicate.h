// Row filters: functions that add their condition to the selection of a
// statement; successive filters must all hold. Each entity's filters are of
// a type of their own (Of); the field helpers below are what the per-entity
// filters are made of.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/sql/builder.h"
#include "platform/sql/value.h"

namespace vantrel::predicate {

// A plain function over the selection, as the statements take it.
using Filter = std::function<void(sqlrt::Selector&)>;

template <class Traits>
class Of;

template <class T>
struct IsEntityFilter : std::false_type {};
template <class Traits>
struct IsEntityFilter<Of<Traits>> : std::true_type {};

// A function over the selection that is no entity's filter.
template <class F>
inline constexpr bool kIsPlainFilter = std::is_invocable_v<const std::remove_cvref_t<F>&, sqlrt::Selector&> &&
                                       !IsEntityFilter<std::remove_cvref_t<F>>::value;
template <class F>
concept PlainFilter = kIsPlainFilter<F>;

// A row filter of one entity (the entity with these traits), a type of its
// own: the entity's queries and builders take it, another entity's do not
// (predicate::Chunk, ... name them in the per-entity packages' where.h). A
// plain function over the selection converts to the filter of any entity;
// the filter of another entity converts to none.
template <class Traits>
class Of {
 public:
  Of() = default;
  // Implicit: a plain function is any entity's filter.
  template <PlainFilter F>
  Of(F&& f) : fn_(std::forward<F>(f)) {}

  void operator()(sqlrt::Selector& s) const { fn_(s); }
  explicit operator bool() const { return static_cast<bool>(fn_); }

  // The function itself (an InFilter stays recognisable in it).
  const Filter& Func() const& { return fn_; }
  Filter Func() && { return std::move(fn_); }

 private:
  Filter fn_;
};

// True when P converts to the filter of the entity with these traits: its
// own filter or a plain function, not another entity's filter.
template <class P, class Traits>
concept FilterOf = std::convertible_to<P, Of<Traits>>;

// The selection's table column `column` equals `v`.
Filter FieldEQ(std::string_view column, sqlrt::Arg v);
// The column is greater than `v`.
Filter FieldGT(std::string_view column, sqlrt::Arg v);
// The column is one of `vs`, one bound value each, in the given order; an
// empty list matches no row.
Filter FieldIn(std::string_view column, std::vector<sqlrt::Arg> vs);

// The filter FieldIn makes. It stays recognisable inside the Filter
// (Filter::target<InFilter>()), so that a write over a longer list than one
// statement may carry can split the list.
struct InFilter {
  std::string column;
  std::vector<sqlrt::Arg> values;

  void operator()(sqlrt::Selector& s) const;
};

// FieldIn over a list of any argument type.
template <class T>
Filter FieldIn(std::string_view column, const std::vector<T>& vs) {
  return FieldIn(column, std::vector<sqlrt::Arg>(vs.begin(), vs.end()));
}

}  // namespace vantrel::predicate

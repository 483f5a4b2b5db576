// Row filters of the four entities: functions that add their condition to the
// selection of a statement; successive filters must all hold. The field
// helpers below are what the per-entity filters are made of.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/builder.h"
#include "platform/sql/value.h"

namespace vantrel::predicate {

using Measurement = std::function<void(sqlrt::Selector&)>;
using BaseTime = std::function<void(sqlrt::Selector&)>;
using Sequence = std::function<void(sqlrt::Selector&)>;
using Chunk = std::function<void(sqlrt::Selector&)>;

using Filter = std::function<void(sqlrt::Selector&)>;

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

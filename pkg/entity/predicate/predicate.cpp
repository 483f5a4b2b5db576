/*
 * Makes filters that own their column name and values, so they can outlive the caller's arguments;
 * the column is resolved only when a filter meets a selection.
 */
#include "pkg/entity/predicate/predicate.h"

namespace vantrel::predicate {

Filter FieldEQ(std::string_view column, sqlrt::Arg v) {
  return [c = std::string(column), v = std::move(v)](sqlrt::Selector& s) { s.Where(sqlrt::EQ(s.C(c), v)); };
}

Filter FieldGT(std::string_view column, sqlrt::Arg v) {
  return [c = std::string(column), v = std::move(v)](sqlrt::Selector& s) { s.Where(sqlrt::GT(s.C(c), v)); };
}

Filter FieldIn(std::string_view column, std::vector<sqlrt::Arg> vs) {
  return InFilter{std::string(column), std::move(vs)};
}

// Leaves the stored list unchanged, so one filter can be applied repeatedly.
void InFilter::operator()(sqlrt::Selector& s) const { s.Where(sqlrt::In(s.C(column), values)); }

}  // namespace vantrel::predicate

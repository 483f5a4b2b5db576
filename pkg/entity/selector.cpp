/*
 * Reads a builder's result as a list of plain values or as exactly one. The list forms go through
 * List, which checks the field count and then calls the virtual Scan; the single forms go through
 * One, which calls List and then looks at the number of rows. The X forms hand any error to Fatal.
 * Both templates are defined here, so a new kind of value needs its public methods in this file.
 */
#include "pkg/entity/selector.h"

#include <fmt/format.h>

#include "pkg/entity/errors.h"
#include "platform/fatal.h"

namespace vantrel::entity {
namespace {

// Relies on Fatal not returning, since the next line would otherwise read the value of a failed
// result.
template <class T>
T OrFatal(Result<T> r) {
  if (!r) Fatal(r.error().Message());
  return std::move(*r);
}

constexpr std::string_view kStrings = "Strings";
constexpr std::string_view kInts = "Ints";
constexpr std::string_view kFloat64s = "Float64s";
constexpr std::string_view kBools = "Bools";

}  // namespace

template <class T>
Result<std::vector<T>> selector::List(const Context& ctx, std::string_view name) {
  // The list belongs to the shared query context, so fields selected after this builder was made
  // count too. An empty list passes, as it must for aggregates alone.
  if (flds->fields.size() > 1) {
    return Fail(Error::New(fmt::format("{}{} is not achievable when selecting more than 1 field", kErrorPrefix, name)));
  }
  std::vector<T> out;
  // On a failed scan `out` is dropped, so the caller gets no partial list.
  if (Error err = Scan(ctx, &out)) return Fail(err);
  return out;
}

template <class T>
Result<T> selector::One(const Context& ctx, std::string_view name) {
  Result<std::vector<T>> list = List<T>(ctx, name);
  if (!list) return Fail(list.error());
  switch (list->size()) {
    case 1:
      // For bool the element is a std::vector<bool> proxy, and T(...) turns it into a real value.
      return T((*list)[0]);
    case 0:
      return Fail(NewNotFoundError(label));
    default:
      return Fail(Error::New(
          fmt::format("{}{} returned {} results when one was expected", kErrorPrefix, name, list->size())));
  }
}

void selector::ScanX(const Context& ctx, ScanTarget target) {
  if (Error err = Scan(ctx, std::move(target))) Fatal(err.Message());
}

Result<std::vector<std::string>> selector::Strings(const Context& ctx) { return List<std::string>(ctx, kStrings); }
std::vector<std::string> selector::StringsX(const Context& ctx) { return OrFatal(Strings(ctx)); }
Result<std::vector<int64_t>> selector::Ints(const Context& ctx) { return List<int64_t>(ctx, kInts); }
std::vector<int64_t> selector::IntsX(const Context& ctx) { return OrFatal(Ints(ctx)); }
Result<std::vector<double>> selector::Float64s(const Context& ctx) { return List<double>(ctx, kFloat64s); }
std::vector<double> selector::Float64sX(const Context& ctx) { return OrFatal(Float64s(ctx)); }
Result<std::vector<bool>> selector::Bools(const Context& ctx) { return List<bool>(ctx, kBools); }
std::vector<bool> selector::BoolsX(const Context& ctx) { return OrFatal(Bools(ctx)); }

Result<std::string> selector::String(const Context& ctx) { return One<std::string>(ctx, kStrings); }
std::string selector::StringX(const Context& ctx) { return OrFatal(String(ctx)); }
Result<int64_t> selector::Int(const Context& ctx) { return One<int64_t>(ctx, kInts); }
int64_t selector::IntX(const Context& ctx) { return OrFatal(Int(ctx)); }
Result<double> selector::Float64(const Context& ctx) { return One<double>(ctx, kFloat64s); }
double selector::Float64X(const Context& ctx) { return OrFatal(Float64(ctx)); }
Result<bool> selector::Bool(const Context& ctx) { return One<bool>(ctx, kBools); }
bool selector::BoolX(const Context& ctx) { return OrFatal(Bool(ctx)); }

}  // namespace vantrel::entity

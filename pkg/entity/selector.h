// The typed scanner of the select and group-by builders (entity.selector):
// reads the builder's result as a list of one plain kind (texts, 64-bit
// integers, floats, bools) or as exactly one such value. The scan itself is
// the owning builder's Scan; the scanner only checks the field count and the
// number of rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/entity/query_context.h"
#include "pkg/entity/scan_target.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::sqlrt {
class Selector;
}

namespace vantrel::entity {

// Gives the SQL text of one aggregate column expression for the selection
// being built; it may record an error on the selector instead. The text is
// spliced into the statement as it is, so it must come from our own code.
using AggregateFunc = std::function<std::string(sqlrt::Selector&)>;

class selector {
 public:
  virtual ~selector() = default;

  // Runs the owning builder's statement and fills the list (the select or
  // group-by builder's own Scan).
  virtual Error Scan(const Context& ctx, ScanTarget target) = 0;
  void ScanX(const Context& ctx, ScanTarget target);

  // A list of one kind. More than one selected field fails before any
  // statement ("entity: Strings is not achievable when selecting more than 1
  // field"); aggregate functions do not count.
  Result<std::vector<std::string>> Strings(const Context& ctx);
  std::vector<std::string> StringsX(const Context& ctx);
  Result<std::vector<int64_t>> Ints(const Context& ctx);
  std::vector<int64_t> IntsX(const Context& ctx);
  Result<std::vector<double>> Float64s(const Context& ctx);
  std::vector<double> Float64sX(const Context& ctx);
  Result<std::vector<bool>> Bools(const Context& ctx);
  std::vector<bool> BoolsX(const Context& ctx);

  // Exactly one value: no row is NotFoundError with the label, several rows
  // "entity: Strings returned %d results when one was expected" (the list
  // form's name). The whole list is read, without a limit.
  Result<std::string> String(const Context& ctx);
  std::string StringX(const Context& ctx);
  Result<int64_t> Int(const Context& ctx);
  int64_t IntX(const Context& ctx);
  Result<double> Float64(const Context& ctx);
  double Float64X(const Context& ctx);
  Result<bool> Bool(const Context& ctx);
  bool BoolX(const Context& ctx);

 protected:
  // `flds` is the query's own context: its field list is read at each scan.
  selector(std::string_view label, std::shared_ptr<QueryContext> flds) : label(label), flds(std::move(flds)) {}

  std::string label;                    // the entity's label, for NotFoundError
  std::shared_ptr<QueryContext> flds;   // the query's context, shared: its `fields`
  std::vector<AggregateFunc> fns;       // added by Aggregate, in order

 private:
  template <class T>
  Result<std::vector<T>> List(const Context& ctx, std::string_view name);
  template <class T>
  Result<T> One(const Context& ctx, std::string_view name);
};

}  // namespace vantrel::entity

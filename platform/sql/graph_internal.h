// What the graph operations share: the target that statements go to (the
// driver or a transaction), running several statements in one transaction,
// and reading ids back in the driver's own storage form. Internal to
// platform/sql.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/builder.h"
#include "platform/sql/driver.h"
#include "platform/sql/graph.h"

namespace vantrel::sqlrt::graph {

// Where statements go: a transaction when there is one, else the driver.
class Target {
 public:
  explicit Target(Driver& driver) : driver_(&driver) {}
  explicit Target(sqlrt::Tx& tx) : tx_(&tx) {}

  Result<ExecResult> Exec(const Context& ctx, std::string_view query, const Args& args) const {
    return tx_ != nullptr ? tx_->Exec(ctx, query, args) : driver_->Exec(ctx, query, args);
  }
  Error Query(const Context& ctx, std::string_view query, const Args& args, const RowFunc& on_row) const {
    return tx_ != nullptr ? tx_->Query(ctx, query, args, on_row) : driver_->Query(ctx, query, args, on_row);
  }
  Result<ExecResult> Exec(const Context& ctx, const std::pair<std::string, Args>& q) const { return Exec(ctx, q.first, q.second); }

 private:
  Driver* driver_ = nullptr;
  sqlrt::Tx* tx_ = nullptr;
};

// Runs `fn` inside one transaction of `driver`: committed when it succeeds,
// rolled back when it fails (the rollback's own error is dropped).
Error InTx(const Context& ctx, Driver& driver, const std::function<Error(const Target&)>& fn);

// Column i of the row as an argument in the form it is stored: INTEGER as
// int64, FLOAT as double, TEXT as text, BLOB as bytes, NULL as none.
Arg StoredValue(const Row& row, int i);

// The ids (column 0) of the rows the query returns, as stored.
Result<std::vector<Arg>> QueryIds(const Context& ctx, const Target& target, const std::pair<std::string, Args>& query);

// The foreign-key column of an edge (its first column); records an error
// through `err` when the edge names none.
std::string EdgeColumn(const std::vector<std::string>& columns, Error* err);
// The target id column of an edge ("id" when the spec names none).
std::string TargetIdColumn(const EdgeSpec& edge);

// One-to-many edges, run on the target table for the node ids `ids`:
// Unlink writes NULL into the foreign key of the listed targets that point
// at one of `ids` (of every row pointing at one when no target is listed);
// Link points the listed targets whose foreign key is NULL at `id` and fails
// with a ConstraintError when fewer were linked. Long lists are split into
// several statements.
Error Unlink(const Context& ctx, const Target& target, const EdgeSpec& edge, const std::vector<Arg>& ids);
Error Link(const Context& ctx, const Target& target, const EdgeSpec& edge, const Arg& id);

// The WHERE condition that `predicate` gives on a selection of `table`, or
// the error it recorded.
Result<P> PredicateOf(const std::string& table, const Predicate& predicate);

}  // namespace vantrel::sqlrt::graph

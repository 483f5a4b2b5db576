// DeleteNodes: one DELETE statement from a DeleteSpec.
#include "platform/sql/graph.h"
#include "platform/sql/graph_internal.h"

namespace vantrel::sqlrt {

Result<int> DeleteNodes(const Context& ctx, Driver& driver, DeleteSpec& spec) {
  auto where = graph::PredicateOf(spec.node.table, spec.predicate);
  // An error recorded by the predicate ends the call here, before any row is deleted.
  if (!where) return Fail(where.error());
  std::string sql = "DELETE FROM " + Quote(spec.node.table);
  if (!where->Empty()) {
    sql += " WHERE ";
    sql += where->Text();
  }
  if (Error err = CheckVariables(where->Arguments().size())) return Fail(err);
  // The arguments must come from the same condition as the text, so that each placeholder meets
  // its value.
  auto res = driver.Exec(ctx, sql, where->Arguments());
  if (!res) return Fail(res.error());
  return static_cast<int>(res->rows_affected);
}

}  // namespace vantrel::sqlrt

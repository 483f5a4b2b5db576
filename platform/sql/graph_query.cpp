// QueryNodes and CountNodes: SELECT statements from query specs.
#include "platform/sql/graph.h"
#include "platform/sql/graph_internal.h"

namespace vantrel::sqlrt {

namespace {

// The selection both operations start from: `from` (a copy, so the
// caller's selector stays as it was) or the node's table.
std::shared_ptr<Selector> BaseSelection(const QuerySpec& spec) {
  std::shared_ptr<Selector> s = spec.from ? spec.from->Clone() : Select();
  if (!spec.from) s->From(spec.node.table);
  return s;
}

// The modifiers, then the predicate: a modifier that replaces the selection
// still gets the predicate's conditions.
void Modify(const QuerySpec& spec, Selector& s) {
  for (const auto& m : spec.modifiers) {
    if (m) m(s);
  }
  if (spec.predicate) spec.predicate(s);
}

}  // namespace

Error QueryNodes(const Context& ctx, Driver& driver, QuerySpec& spec) {
  std::shared_ptr<Selector> s = BaseSelection(spec);
  // The node's columns are selected before the modifiers run, so a modifier can still replace
  // them.
  s->Select(s->Columns(spec.node.columns));
  Modify(spec, *s);
  if (spec.order) spec.order(*s);
  if (spec.offset) s->Offset(*spec.offset);
  if (spec.limit) s->Limit(*spec.limit);
  if (spec.unique) s->Distinct();
  auto q = s->Query();
  if (!q) return q.error();
  // With a read callback the rows go straight to it, and the scan and assign steps are not used.
  if (spec.read) return driver.Query(ctx, q->first, q->second, spec.read);
  std::vector<std::string> names;
  return driver.Query(ctx, q->first, q->second, [&](const Row& row) -> Error {
    const int n = row.ColumnCount();
    // Column names are taken from the first row and reused for later ones; a query without rows
    // never calls scan or assign.
    if (names.empty() && n > 0) {
      names.reserve(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) names.emplace_back(row.ColumnName(i));
    }
    if (!spec.scan_values || !spec.assign) return Error::New("sqlrt: a node query without its scan and assign steps");
    auto values = spec.scan_values(names);
    if (!values) return values.error();
    // With 4 columns and 3 holders only the first 3 are scanned, which keeps both the row and the
    // holders within bounds.
    const int fill = std::min(n, static_cast<int>(values->size()));
    for (int i = 0; i < fill; ++i) {
      if (Error err = ScanColumn(row, i, (*values)[static_cast<size_t>(i)])) return err;
    }
    return spec.assign(names, *values);
  });
}

Result<int> CountNodes(const Context& ctx, Driver& driver, QuerySpec& spec) {
  std::shared_ptr<Selector> s = BaseSelection(spec);
  Modify(spec, *s);
  // Ordering cannot change a count, so order terms from the selector or its modifiers are dropped,
  // and spec.order is not called.
  s->ClearOrder();
  std::vector<std::string> columns = spec.node.columns;
  // Uniqueness needs something to compare, so the id column stands in when the spec lists no
  // columns.
  if (spec.unique && columns.empty() && !spec.node.id.column.empty()) columns.push_back(spec.node.id.column);
  columns = s->Columns(columns);
  std::shared_ptr<Selector> counted = s;
  // COUNT(*) yields a single row, so LIMIT 2 placed beside it would still report 4 of 4 rows.
  // Wrapping the limited selection gives 2. Distinct pairs are wrapped too, since COUNT(DISTINCT
  // ...) is built here from one column.
  if (spec.limit || spec.offset || (spec.unique && columns.size() > 1)) {
    // Count the rows of the limited or distinct selection itself.
    s->Select(columns).SetDistinct(spec.unique);
    if (spec.offset) s->Offset(*spec.offset);
    if (spec.limit) s->Limit(*spec.limit);
    counted = Select();
    counted->FromSelect(s, "counted");
    counted->AppendSelectExpr("COUNT(*)");
  } else {
    s->ClearSelect().SetDistinct(false);
    // COUNT(DISTINCT column) leaves NULLs out, whereas the wrapped form counts a row that contains
    // one.
    s->AppendSelectExpr(spec.unique && !columns.empty() ? "COUNT(DISTINCT " + columns.front() + ")" : std::string("COUNT(*)"));
  }
  auto q = counted->Query();
  if (!q) return Fail(q.error());
  int64_t count = 0;
  Error err = driver.Query(ctx, q->first, q->second, [&](const Row& row) -> Error {
    count = row.Int64(0);
    return {};
  });
  if (err) return Fail(err);
  return static_cast<int>(count);
}

}  // namespace vantrel::sqlrt

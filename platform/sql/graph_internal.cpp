/*
 * Runs the link and unlink statements of one-to-many edges and the small steps around them: the
 * transaction frame, reading ids back and turning a predicate into a condition. InTx gives its
 * callback a Target bound to the transaction, and the helpers send their statements through
 * whichever Target they receive.
 */
#include "platform/sql/graph_internal.h"

#include <algorithm>

#include "platform/sql/errors.h"

namespace vantrel::sqlrt::graph {

Error InTx(const Context& ctx, Driver& driver, const std::function<Error(const Target&)>& fn) {
  auto tx = driver.Tx(ctx);
  if (!tx) return tx.error();
  // The callback's error is the one returned; the rollback comes first so that no earlier
  // statement of the callback stays written.
  if (Error err = fn(Target(**tx))) {
    (void)(*tx)->Rollback();
    return err;
  }
  // A failed commit is reported as the result of the whole operation.
  return (*tx)->Commit();
}

Arg StoredValue(const Row& row, int i) {
  switch (row.Type(i)) {
    case Row::Kind::kInteger:
      return row.Int64(i);
    case Row::Kind::kFloat:
      return row.Double(i);
    case Row::Kind::kText:
      return std::string(row.Text(i));
    case Row::Kind::kBlob:
      return Bytes(row.Blob(i));
    case Row::Kind::kNull:
      break;
  }
  return std::monostate{};
}

Result<std::vector<Arg>> QueryIds(const Context& ctx, const Target& target, const std::pair<std::string, Args>& query) {
  std::vector<Arg> ids;
  Error err = target.Query(ctx, query.first, query.second, [&](const Row& row) -> Error {
    ids.push_back(StoredValue(row, 0));
    return {};
  });
  if (err) return Fail(err);
  return ids;
}

std::string EdgeColumn(const std::vector<std::string>& columns, Error* err) {
  if (!columns.empty()) return columns.front();
  // An error already held in `err` is kept, so the first one wins.
  if (err != nullptr && !*err) *err = Error::New("sqlrt: an edge without its foreign-key column");
  return {};
}

std::string TargetIdColumn(const EdgeSpec& edge) {
  return edge.target.id_spec.column.empty() ? std::string("id") : edge.target.id_spec.column;
}

// Two long lists can both be split: each piece of owners is combined with each piece of targets,
// one UPDATE per pair.
Error Unlink(const Context& ctx, const Target& target, const EdgeSpec& edge, const std::vector<Arg>& ids) {
  Error err;
  const std::string fk = EdgeColumn(edge.columns, &err);
  if (err) return err;
  const std::string tid = TargetIdColumn(edge);
  return ForEachInList(ids, [&](std::vector<Arg> owners) -> Error {
    auto run = [&](P where) -> Error {
      UpdateBuilder u(edge.table);
      u.SetNull(fk).Where(std::move(where));
      auto q = u.Query();
      if (!q) return q.error();
      auto res = target.Exec(ctx, *q);
      return res ? Error() : res.error();
    };
    if (edge.target.nodes.empty()) return run(In(fk, owners));
    return ForEachInList(edge.target.nodes, [&](std::vector<Arg> nodes) {
      // `owners` is copied because the next piece of targets needs it again; `nodes` serves one
      // statement and can be moved.
      return run(And({In(fk, owners), In(tid, std::move(nodes))}));
    });
  });
}

Error Link(const Context& ctx, const Target& target, const EdgeSpec& edge, const Arg& id) {
  Error err;
  const std::string fk = EdgeColumn(edge.columns, &err);
  if (err) return err;
  const std::string tid = TargetIdColumn(edge);
  int64_t linked = 0;
  err = ForEachInList(edge.target.nodes, [&](std::vector<Arg> nodes) -> Error {
    UpdateBuilder u(edge.table);
    // The NULL test keeps a target from being taken away from its present owner; such a row is
    // simply not counted.
    u.Set(fk, id).Where(And({In(tid, std::move(nodes)), IsNull(fk)}));
    auto q = u.Query();
    if (!q) return q.error();
    auto res = target.Exec(ctx, *q);
    if (!res) return res.error();
    linked += res->rows_affected;
    return {};
  });
  if (err) return err;
  // The sum over all pieces is compared, so two listed targets with one linked give 1 < 2 and
  // fail. Earlier pieces are already written by then, and undoing them is left to the caller's
  // transaction.
  if (linked < static_cast<int64_t>(edge.target.nodes.size())) {
    return NewConstraintError(fmt::format("sqlrt: one of {} is already linked through {} or does not exist",
                                          FormatArgs(edge.target.nodes), Quote(fk)));
  }
  return {};
}

Result<P> PredicateOf(const std::string& table, const Predicate& predicate) {
  // An empty condition stands for every row.
  if (!predicate) return P();
  Selector s;
  s.From(table);
  predicate(s);
  if (Error err = s.Err()) return Fail(err);
  return s.WhereP();
}

}  // namespace vantrel::sqlrt::graph

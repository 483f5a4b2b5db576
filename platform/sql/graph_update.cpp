// UpdateNodes and UpdateNode: UPDATE statements from update specs, with the
// edge statements that go with them.
#include <fmt/format.h>

#include "platform/sql/errors.h"
#include "platform/sql/graph.h"
#include "platform/sql/graph_internal.h"

namespace vantrel::sqlrt {

namespace {

using graph::Target;

// The result is the value's two's complement pattern, so int64 -1 comes out as
// 18446744073709551615. Callers can then add and mask in unsigned arithmetic, where wrap-around is
// defined. An argument holding neither integer type gives nullopt.
std::optional<uint64_t> IntegerBits(const Arg& a) {
  if (const auto* i = std::get_if<int64_t>(&a)) return static_cast<uint64_t>(*i);
  if (const auto* u = std::get_if<uint64_t>(&a)) return *u;
  return std::nullopt;
}

// An integer reduced to its column's width: the low 32 bits for an uint32
// column; other values as they are.
Arg Wrapped(const Arg& v, FieldType type) {
  // The masked result is held as int64, which fits every 32-bit value: -1 becomes 4294967295 and
  // 4294967298 becomes 2.
  const auto bits = IntegerBits(v);
  if (type != FieldType::kUint32 || !bits) return v;
  return Arg(static_cast<int64_t>(*bits & 0xFFFFFFFFu));
}

// The sum of a set value and an increment when both are integers, with the
// wrap-around of the column's width (32 bits for uint32, else 64); none
// otherwise.
std::optional<Arg> IntegerSum(const Arg& set, const Arg& add, FieldType type) {
  const auto s = IntegerBits(set);
  const auto d = IntegerBits(add);
  if (!s || !d) return std::nullopt;
  // Adding as unsigned avoids the undefined behaviour of signed overflow, and negative increments
  // still work: 5 plus -3 wraps round to 2. The result takes the integer type of the set value,
  // not of the increment.
  const uint64_t sum = *s + *d;
  if (std::holds_alternative<uint64_t>(set)) return Wrapped(Arg(sum), type);
  return Wrapped(Arg(static_cast<int64_t>(sum)), type);
}

// col = COALESCE(col, 0) + d, wrapping around in the column's width: SQLite
// would turn a 64-bit overflow into a floating-point value, so the two
// overflowing cases add through the opposite end of the range.
void AddWrapping(UpdateBuilder& u, const std::string& column, const Arg& delta, FieldType type) {
  // A NULL column counts as 0; without this the SQL sum would stay NULL.
  const std::string c = "COALESCE(" + Quote(column) + ", 0)";
  if (type == FieldType::kUint32) {
    // The sum is made in 64 bits and then masked: 4294967295 + 2 gives 4294967297, stored as 1,
    // and 0 + -1 is stored as 4294967295.
    u.SetExpr(column, "(" + c + " + ?) & 4294967295", Args{delta});
    return;
  }
  // The overflow tests subtract from the limit, so they cannot overflow themselves. 2^64 is taken
  // off, or added, in halves, one to the column and one to the delta: 9223372036854775807 + 1
  // becomes -1 + -9223372036854775807, which is -9223372036854775808. Each half is written as
  // 9223372036854775807 and 1 because 9223372036854775808 is no integer literal in SQLite.
  const std::string expr = "CASE WHEN ? > 0 AND " + c + " > 9223372036854775807 - ? THEN " + c +
                           " - 9223372036854775807 - 1 + (? - 9223372036854775807 - 1) WHEN ? < 0 AND " + c +
                           " < (-9223372036854775807 - 1) - ? THEN " + c +
                           " + 9223372036854775807 + 1 + (? + 9223372036854775807 + 1) ELSE " + c + " + ? END";
  // The expression has seven placeholders, all for the same delta; the count must change with the
  // text.
  u.SetExpr(column, expr, Args(7, delta));
}

// Writes the field entries into `u`, one assignment per column (see
// UpdateNodes), in the order the columns first appear.
void AssignFields(UpdateBuilder& u, const FieldMut& fields) {
  struct Entry {
    // These pointers refer into the caller's FieldMut, which must stay unchanged until the entries
    // are written.
    const std::string* column;
    const Arg* set = nullptr;
    const FieldSpec* add = nullptr;
    bool clear = false;
  };
  std::vector<Entry> entries;
  entries.reserve(fields.set.size() + fields.add.size() + fields.clear.size());
  // Finds the column's entry or appends one. The reference is good only until the next call, since
  // a push_back may move the entries, so each loop below uses it at once.
  auto entry = [&](const std::string& column) -> Entry& {
    for (Entry& e : entries) {
      if (*e.column == column) return e;
    }
    entries.push_back(Entry{&column});
    return entries.back();
  };
  for (const FieldSpec& f : fields.set) entry(f.column).set = &f.value;
  for (const FieldSpec& f : fields.add) entry(f.column).add = &f;
  for (const FieldSpec& f : fields.clear) entry(f.column).clear = true;
  for (const Entry& e : entries) {
    // A set value replaces whatever the column held, so a clear beside it has no effect. With an
    // increment too, the sum is worked out here: set 10 and add 5 assigns 15. If either is not an
    // integer, the database adds the two bound values.
    if (e.set != nullptr && e.add != nullptr) {
      if (auto sum = IntegerSum(*e.set, e.add->value, e.add->type)) {
        u.Set(*e.column, std::move(*sum));
      } else {
        u.SetExpr(*e.column, "? + ?", Args{*e.set, e.add->value});
      }
    } else if (e.set != nullptr) {
      u.Set(*e.column, *e.set);
    } else if (e.add != nullptr && e.clear) {
      // Clearing first makes the increment start from nothing, so the delta itself is the new
      // value and the old one is never read.
      u.Set(*e.column, Wrapped(e.add->value, e.add->type));
    } else if (e.add != nullptr) {
      AddWrapping(u, *e.column, e.add->value, e.add->type);
    } else if (e.clear) {
      u.SetNull(*e.column);
    }
  }
}

// The UPDATE of the node's own rows: fields, many-to-one edges (clears, then
// adds), then the modifiers.
Result<UpdateBuilder> RowUpdate(const UpdateSpec& spec) {
  UpdateBuilder u(spec.node.table);
  AssignFields(u, spec.fields);
  Error err;
  for (const EdgeSpec& e : spec.edges.clear) {
    // A failure to name the column lands in err, which is tested after both loops; the builder is
    // dropped in that case.
    if (e.rel == Rel::kM2O) u.SetNull(graph::EdgeColumn(e.columns, &err));
  }
  for (const EdgeSpec& e : spec.edges.add) {
    if (e.rel != Rel::kM2O) continue;
    const std::string fk = graph::EdgeColumn(e.columns, &err);
    // An earlier error is kept rather than overwritten. The check also guards front() below, which
    // needs a non-empty list.
    if (e.target.nodes.size() != 1 && !err) {
      err = Errorf("sqlrt: the many-to-one edge {} takes one target, got {}", Quote(fk), e.target.nodes.size());
    }
    if (!err) u.Set(fk, e.target.nodes.front());
  }
  if (err) return Fail(err);
  // Modifiers run last, so they see the fields and edges already assigned, and the builder's own
  // error is read only after them.
  for (const auto& modify : spec.modifiers) modify(u);
  if (Error e = u.Err()) return Fail(e);
  return u;
}

// Such edges are applied by node id in ApplyO2M, so finding one makes UpdateNodes collect the ids
// first.
bool HasO2M(const std::vector<EdgeSpec>& edges) {
  for (const EdgeSpec& e : edges) {
    if (e.rel == Rel::kO2M) return true;
  }
  return false;
}

// The one-to-many edges for the updated node ids: clears, then adds. An
// add needs exactly one updated row.
Error ApplyO2M(const Context& ctx, const Target& target, const UpdateSpec& spec, const std::vector<Arg>& ids) {
  for (const EdgeSpec& e : spec.edges.clear) {
    if (e.rel != Rel::kO2M) continue;
    if (Error err = graph::Unlink(ctx, target, e, ids)) return err;
  }
  for (const EdgeSpec& e : spec.edges.add) {
    // An add without targets is skipped before the row count is checked, so it is no error even
    // with many rows.
    if (e.rel != Rel::kO2M || e.target.nodes.empty()) continue;
    if (ids.size() != 1) {
      // This err only receives EdgeColumn's output; the row count error is what gets returned.
      Error err;
      return Errorf("sqlrt: the one-to-many edge {} cannot be added to {} rows at once",
                    Quote(graph::EdgeColumn(e.columns, &err)), ids.size());
    }
    if (Error err = graph::Link(ctx, target, e, ids.front())) return err;
  }
  return {};
}

Result<int64_t> RunUpdate(const Context& ctx, const Target& target, const UpdateBuilder& u) {
  auto q = u.Query();
  if (!q) return Fail(q.error());
  auto res = target.Exec(ctx, *q);
  if (!res) return Fail(res.error());
  return res->rows_affected;
}

}  // namespace

Result<int> UpdateNodes(const Context& ctx, Driver& driver, UpdateSpec& spec) {
  auto where = graph::PredicateOf(spec.node.table, spec.predicate);
  if (!where) return Fail(where.error());
  auto update = RowUpdate(spec);
  if (!update) return Fail(update.error());
  const bool edges = HasO2M(spec.edges.add) || HasO2M(spec.edges.clear);
  // Nothing to write gives 0 without a statement, though predicate and builder errors have been
  // reported by now.
  if (update->Empty() && !edges) return 0;
  // With only columns to change, one UPDATE carrying the predicate is enough, run directly on the
  // driver.
  if (!edges) {
    update->Where(*where);
    auto n = RunUpdate(ctx, Target(driver), *update);
    if (!n) return Fail(n.error());
    return static_cast<int>(*n);
  }
  // The edge statements need the ids of the updated rows.
  int64_t affected = 0;
  Error err = graph::InTx(ctx, driver, [&](const Target& t) -> Error {
    Selector ids_sel;
    ids_sel.From(spec.node.table);
    // The ids are fixed before any write, because the update may change columns that the predicate
    // tests.
    ids_sel.Select({ids_sel.C(spec.node.id.column)}).Where(*where);
    auto q = ids_sel.Query();
    if (!q) return q.error();
    auto ids = graph::QueryIds(ctx, t, *q);
    if (!ids) return ids.error();
    if (ids->empty()) return {};
    // With edges alone, the matched rows are the count; otherwise it restarts at 0 and sums the
    // pieces, so pieces of 3 and 2 rows give 5.
    affected = static_cast<int64_t>(ids->size());
    if (!update->Empty()) {
      affected = 0;
      Error err = ForEachInList(*ids, [&](std::vector<Arg> piece_ids) -> Error {
        // Each piece gets its own copy, since Where on the shared builder would carry one piece's
        // id list into the next.
        UpdateBuilder piece = *update;
        piece.Where(In(Quote(spec.node.table) + "." + Quote(spec.node.id.column), std::move(piece_ids)));
        auto n = RunUpdate(ctx, t, piece);
        if (!n) return n.error();
        affected += *n;
        return {};
      });
      if (err) return err;
    }
    return ApplyO2M(ctx, t, spec, *ids);
  });
  if (err) return Fail(err);
  return static_cast<int>(affected);
}

Error UpdateNode(const Context& ctx, Driver& driver, UpdateSpec& spec) {
  if (std::holds_alternative<std::monostate>(spec.node.id.value)) {
    return Errorf("sqlrt: update of one {} row without its id", Quote(spec.node.table));
  }
  auto where = graph::PredicateOf(spec.node.table, spec.predicate);
  if (!where) return where.error();
  auto update = RowUpdate(spec);
  if (!update) return update.error();
  const std::string id_column = Quote(spec.node.table) + "." + Quote(spec.node.id.column);
  const Arg& id = spec.node.id.value;
  return graph::InTx(ctx, driver, [&](const Target& t) -> Error {
    if (!update->Empty()) {
      // The predicate narrows the id match, so zero affected rows means a missing id or a failed
      // predicate. Both return not found before any edge is touched.
      update->Where(EQ(id_column, id)).Where(*where);
      auto n = RunUpdate(ctx, t, *update);
      if (!n) return n.error();
      if (*n == 0) return NewNotFoundError();
    } else if (!where->Empty()) {
      Selector check;
      check.From(spec.node.table);
      check.AppendSelectExpr("1").Where(EQ(id_column, id)).Where(*where).Limit(1);
      auto q = check.Query();
      if (!q) return q.error();
      bool found = false;
      Error err = t.Query(ctx, q->first, q->second, [&](const Row&) -> Error {
        found = true;
        return {};
      });
      if (err) return err;
      if (!found) return NewNotFoundError();
    }
    if (Error err = ApplyO2M(ctx, t, spec, {id})) return err;
    // Read the row back by its id alone.
    Selector read;
    read.From(spec.node.table);
    read.Select(read.Columns(spec.node.columns)).Where(EQ(id_column, id));
    auto q = read.Query();
    if (!q) return q.error();
    bool found = false;
    std::vector<std::string> names;
    Error err = t.Query(ctx, q->first, q->second, [&](const Row& row) -> Error {
      found = true;
      // Without both hooks the row is only checked for existence.
      if (!spec.scan_values || !spec.assign) return {};
      const int n = row.ColumnCount();
      names.reserve(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) names.emplace_back(row.ColumnName(i));
      auto values = spec.scan_values(names);
      if (!values) return values.error();
      // The shorter of the two lengths bounds the loop, so neither the row nor the values are
      // indexed past their end.
      const int fill = std::min(n, static_cast<int>(values->size()));
      for (int i = 0; i < fill; ++i) {
        if (Error e = ScanColumn(row, i, (*values)[static_cast<size_t>(i)])) return e;
      }
      return spec.assign(names, *values);
    });
    if (err) return err;
    if (!found) return NewNotFoundError();
    return {};
  });
}

}  // namespace vantrel::sqlrt

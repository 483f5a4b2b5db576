// CreateNode and BatchCreate: INSERT statements from create specs.
#include <algorithm>

#include <fmt/format.h>

#include "platform/sql/errors.h"
#include "platform/sql/graph.h"
#include "platform/sql/graph_internal.h"

namespace vantrel::sqlrt {

namespace {

using graph::Target;

// The columns and values one spec writes into its own row: the id when it
// has one, the fields, then the foreign keys of many-to-one edges.
struct RowValues {
  std::vector<std::string> columns;
  Args values;
};

Result<RowValues> ValuesOf(const CreateSpec& spec) {
  RowValues row;
  const size_t n = spec.fields.size() + spec.edges.size() + 1;
  row.columns.reserve(n);
  row.values.reserve(n);
  if (!std::holds_alternative<std::monostate>(spec.id.value)) {
    row.columns.push_back(spec.id.column);
    row.values.push_back(spec.id.value);
  }
  for (const FieldSpec& f : spec.fields) {
    row.columns.push_back(f.column);
    row.values.push_back(f.value);
  }
  for (const EdgeSpec& e : spec.edges) {
    if (e.rel != Rel::kM2O) continue;
    Error err;
    std::string fk = graph::EdgeColumn(e.columns, &err);
    if (err) return Fail(err);
    if (e.target.nodes.size() != 1) {
      return Fail(Errorf("sqlrt: the many-to-one edge {} takes one target, got {}", Quote(fk), e.target.nodes.size()));
    }
    row.columns.push_back(std::move(fk));
    row.values.push_back(e.target.nodes.front());
  }
  return row;
}

bool HasO2M(const CreateSpec& spec) {
  return std::any_of(spec.edges.begin(), spec.edges.end(), [](const EdgeSpec& e) { return e.rel == Rel::kO2M; });
}

// INSERT INTO "t" ("a", "b") VALUES (?, ?), ... [RETURNING "id"] for
// `rows` rows of `columns`; DEFAULT VALUES for one row without columns.
std::string InsertText(const std::string& table, const std::vector<std::string>& columns, size_t rows,
                       const std::string* returning) {
  std::string sql = "INSERT INTO " + Quote(table);
  if (columns.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    sql += " (";
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += Quote(columns[i]);
    }
    sql += ") VALUES ";
    std::string one = "(?";
    for (size_t i = 1; i < columns.size(); ++i) one += ", ?";
    one += ')';
    sql.reserve(sql.size() + rows * (one.size() + 2));
    for (size_t r = 0; r < rows; ++r) {
      if (r > 0) sql += ", ";
      sql += one;
    }
  }
  if (returning != nullptr) {
    sql += " RETURNING ";
    sql += Quote(*returning);
  }
  return sql;
}

// Inserts one spec's row and links its one-to-many targets; sets the id.
Error InsertOne(const Context& ctx, const Target& target, CreateSpec& spec) {
  auto row = ValuesOf(spec);
  if (!row) return row.error();
  if (Error err = CheckVariables(row->values.size())) return err;
  auto res = target.Exec(ctx, InsertText(spec.table, row->columns, 1, nullptr), row->values);
  if (!res) return res.error();
  if (std::holds_alternative<std::monostate>(spec.id.value)) spec.id.value = res->last_insert_id;
  for (const EdgeSpec& e : spec.edges) {
    if (e.rel != Rel::kO2M || e.target.nodes.empty()) continue;
    if (Error err = graph::Link(ctx, target, e, spec.id.value)) return err;
  }
  return {};
}

bool IsIntegerKind(FieldType t) { return t == FieldType::kInt64 || t == FieldType::kUint64 || t == FieldType::kUint32; }

// Inserts specs[first, first + count) in one statement. Rows without an id
// get theirs back through RETURNING; integer ids of one statement grow in
// the order of its VALUES rows, so they are matched by sorting, whatever
// order RETURNING gives them in.
Error InsertRows(const Context& ctx, const Target& target, std::vector<CreateSpec>& specs, size_t first, size_t count,
                 const std::vector<std::string>& columns, std::vector<Args>& values) {
  CreateSpec& head = specs[first];
  const bool need_ids = std::holds_alternative<std::monostate>(head.id.value);
  Args args;
  args.reserve(count * columns.size());
  for (size_t r = 0; r < count; ++r) {
    Args& v = values[first + r];
    std::move(v.begin(), v.end(), std::back_inserter(args));
  }
  const std::string sql = InsertText(head.table, columns, count, need_ids ? &head.id.column : nullptr);
  if (!need_ids) {
    auto res = target.Exec(ctx, sql, args);
    return res ? Error() : res.error();
  }
  std::vector<Arg> ids;
  ids.reserve(count);
  Error err = target.Query(ctx, sql, args, [&](const Row& row) -> Error {
    ids.push_back(graph::StoredValue(row, 0));
    return {};
  });
  if (err) return err;
  if (ids.size() != count) return Errorf("sqlrt: the insert returned {} ids for {} rows", ids.size(), count);
  const bool all_int = std::all_of(ids.begin(), ids.end(), [](const Arg& a) { return std::holds_alternative<int64_t>(a); });
  if (IsIntegerKind(head.id.type) && all_int) {
    std::sort(ids.begin(), ids.end(), [](const Arg& a, const Arg& b) { return std::get<int64_t>(a) < std::get<int64_t>(b); });
  }
  for (size_t r = 0; r < count; ++r) specs[first + r].id.value = std::move(ids[r]);
  return {};
}

}  // namespace

Error CreateNode(const Context& ctx, Driver& driver, CreateSpec& spec) {
  if (!HasO2M(spec)) return InsertOne(ctx, Target(driver), spec);
  return graph::InTx(ctx, driver, [&](const Target& t) { return InsertOne(ctx, t, spec); });
}

Error BatchCreate(const Context& ctx, Driver& driver, std::vector<CreateSpec>& specs) {
  if (specs.empty()) return {};
  // One multi-row statement needs one table, one column set and no link
  // statements.
  std::vector<std::string> columns;
  std::vector<Args> values;
  values.reserve(specs.size());
  bool shared = true;
  for (size_t i = 0; i < specs.size() && shared; ++i) {
    auto row = ValuesOf(specs[i]);
    if (!row) return row.error();
    if (i == 0) columns = std::move(row->columns);
    shared = !HasO2M(specs[i]) && specs[i].table == specs[0].table && (i == 0 || row->columns == columns) &&
             specs[i].id.column == specs[0].id.column;
    values.push_back(std::move(row->values));
  }
  if (!shared || columns.empty()) {
    return graph::InTx(ctx, driver, [&](const Target& t) -> Error {
      for (CreateSpec& spec : specs) {
        if (Error err = InsertOne(ctx, t, spec)) return err;
      }
      return {};
    });
  }
  const size_t per_statement = std::max<size_t>(1, kMaxVariables / columns.size());
  if (specs.size() <= per_statement) return InsertRows(ctx, Target(driver), specs, 0, specs.size(), columns, values);
  return graph::InTx(ctx, driver, [&](const Target& t) -> Error {
    for (size_t first = 0; first < specs.size(); first += per_statement) {
      const size_t count = std::min(per_statement, specs.size() - first);
      if (Error err = InsertRows(ctx, t, specs, first, count, columns, values)) return err;
    }
    return {};
  });
}

}  // namespace vantrel::sqlrt

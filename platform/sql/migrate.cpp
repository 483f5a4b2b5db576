/*
 * Compares table definitions with the live SQLite schema and turns the differences into an ordered
 * list of DDL statements. Plan does the comparing: it reads each table through Inspect, then emits
 * either a full CREATE TABLE with its indexes or the additions and requested drops for a table
 * that exists. Planning only reads, so Migrate can run the finished list in one transaction while
 * WriteMigration prints the same list. Definitions refer to their columns by address, so a Table
 * must stay in place while it is being planned.
 */
#include "platform/sql/migrate.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "platform/go_text.h"
#include "platform/sql/builder.h"
#include "platform/sql/graph_internal.h"

namespace vantrel::sqlrt {

namespace {

// Folds only the ASCII letters, as SQLite does for identifiers, so "ID" equals "id" while accented
// letters must match byte for byte. The length test comes first because std::equal is given no end
// for the second range.
bool IEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// An index as the database reports it, with its columns in key order.
struct LiveIndex {
  std::string name;
  bool unique = false;
  std::string origin;  // "c": CREATE INDEX, "u": UNIQUE constraint, "pk": primary key
  std::vector<std::string> columns;
};

// The live state of one table; an empty column list stands for a table that does not exist.
struct LiveTable {
  std::vector<std::string> columns;
  std::vector<LiveIndex> indexes;
};

// Runs a query with one bound argument and collects its first column, in row order.
Result<std::vector<std::string>> Names(const Context& ctx, Driver& driver, std::string_view query, const std::string& arg) {
  std::vector<std::string> names;
  Error err = driver.Query(ctx, query, Args{arg}, [&](const Row& row) -> Error {
    names.emplace_back(row.Text(0));
    return {};
  });
  if (err) return Fail(err);
  return names;
}

Result<LiveTable> Inspect(const Context& ctx, Driver& driver, const std::string& table) {
  LiveTable live;
  auto columns = Names(ctx, driver, "SELECT name FROM pragma_table_info(?) ORDER BY cid", table);
  if (!columns) return Fail(columns.error());
  live.columns = std::move(*columns);
  if (live.columns.empty()) return live;
  Error err = driver.Query(ctx, "SELECT name, \"unique\", origin FROM pragma_index_list(?)", Args{table}, [&](const Row& row) -> Error {
    live.indexes.push_back(LiveIndex{std::string(row.Text(0)), row.Int64(1) != 0, std::string(row.Text(2)), {}});
    return {};
  });
  if (err) return Fail(err);
  // The column queries run after the index listing has finished, so no query is started from
  // inside another one's row callback.
  for (LiveIndex& index : live.indexes) {
    // Key order matters here, since SameColumns compares position by position.
    auto cols = Names(ctx, driver, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", index.name);
    if (!cols) return Fail(cols.error());
    index.columns = std::move(*cols);
  }
  return live;
}

// Matches without regard to case and returns the listed spelling, so "cascade" comes out as
// "CASCADE". Text outside the list is an error and does not reach the DDL.
Result<std::string> Action(std::string_view action) {
  static constexpr std::array<std::string_view, 5> kActions = {"CASCADE", "SET NULL", "SET DEFAULT", "RESTRICT", "NO ACTION"};
  for (std::string_view a : kActions) {
    if (IEquals(a, action)) return std::string(a);
  }
  return Fail(Errorf("sqlrt: unknown foreign-key action {}", go_text::Quote(action)));
}

bool IsInlinePrimaryKey(const Table& t, const Column& c) {
  return t.primary_key.size() == 1 && t.primary_key.front() == &c && c.increment;
}

// Used for CREATE TABLE and for ADD COLUMN; `in_create` is false for the latter, which leaves out
// the key clause. An increment id in a new table becomes "id" integer PRIMARY KEY AUTOINCREMENT
// NOT NULL.
std::string ColumnDef(const Table& t, const Column& c, bool in_create) {
  std::string def = Quote(c.name);
  def += ' ';
  def += ColumnType(c.type);
  const bool pk = std::find(t.primary_key.begin(), t.primary_key.end(), &c) != t.primary_key.end();
  if (in_create && IsInlinePrimaryKey(t, c)) def += " PRIMARY KEY AUTOINCREMENT";
  if (!c.nullable) def += " NOT NULL";
  // A key column gets no UNIQUE of its own, as the primary key already enforces it.
  if (c.unique && !pk) def += " UNIQUE";
  if (c.default_sql) {
    def += " DEFAULT ";
    def += *c.default_sql;
  }
  return def;
}

std::string ColumnList(const std::vector<const Column*>& columns) {
  std::string out = "(";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ", ";
    out += Quote(columns[i]->name);
  }
  out += ')';
  return out;
}

std::string CreateIndex(const Table& t, const Index& index) {
  return fmt::format("CREATE {}INDEX {} ON {} {}", index.unique ? "UNIQUE " : "", Quote(index.name), Quote(t.name),
                     ColumnList(index.columns));
}

Result<std::string> CreateTable(const Table& t, const MigrateOptions& opts) {
  std::string sql = "CREATE TABLE " + Quote(t.name) + " (";
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += ColumnDef(t, t.columns[i], true);
  }
  // The key is declared once: here for composite or non-increment keys, or by ColumnDef for a
  // single increment column.
  if (!t.primary_key.empty() && !IsInlinePrimaryKey(t, *t.primary_key.front())) sql += ", PRIMARY KEY " + ColumnList(t.primary_key);
  if (opts.foreign_keys) {
    for (const ForeignKey& fk : t.foreign_keys) {
      if (fk.ref_table == nullptr) return Fail(Errorf("sqlrt: foreign key {} of table {} references no table", Quote(fk.symbol), Quote(t.name)));
      // Only the name of the referenced table is needed. SQLite lets a foreign key name a table
      // that does not exist yet, so definitions can come in any order.
      sql += ", CONSTRAINT " + Quote(fk.symbol) + " FOREIGN KEY " + ColumnList(fk.columns) + " REFERENCES " +
             Quote(fk.ref_table->name) + " " + ColumnList(fk.ref_columns);
      if (!fk.on_delete.empty()) {
        auto action = Action(fk.on_delete);
        if (!action) return Fail(action.error());
        sql += " ON DELETE " + *action;
      }
      if (!fk.on_update.empty()) {
        auto action = Action(fk.on_update);
        if (!action) return Fail(action.error());
        sql += " ON UPDATE " + *action;
      }
    }
  }
  sql += ')';
  return sql;
}

// Order is part of an index's identity: (a, b) and (b, a) count as different.
bool SameColumns(const std::vector<std::string>& live, const std::vector<const Column*>& want) {
  if (live.size() != want.size()) return false;
  for (size_t i = 0; i < live.size(); ++i) {
    if (!IEquals(live[i], want[i]->name)) return false;
  }
  return true;
}

// The statements that bring the file to the definitions, in order.
Result<std::vector<std::string>> Plan(const Context& ctx, Driver& driver, const std::vector<const Table*>& tables,
                                      const MigrateOptions& opts) {
  if (driver.Dialect() != kDialectSqlite) {
    return Fail(Errorf("sqlrt: no migrator for dialect {}", go_text::Quote(driver.Dialect())));
  }
  std::vector<std::string> plan;
  for (const Table* t : tables) {
    auto live = Inspect(ctx, driver, t->name);
    if (!live) return Fail(live.error());
    if (live->columns.empty()) {
      auto create = CreateTable(*t, opts);
      if (!create) return Fail(create.error());
      plan.push_back(std::move(*create));
      // The indexes follow their table, which has to exist by then.
      for (const Index& index : t->indexes) plan.push_back(CreateIndex(*t, index));
      // A new table is complete at this point. For an existing one, only columns and indexes are
      // compared below; its foreign keys are not looked at.
      continue;
    }
    auto has_column = [&](std::string_view name) {
      return std::any_of(live->columns.begin(), live->columns.end(), [&](const std::string& c) { return IEquals(c, name); });
    };
    for (const Column& c : t->columns) {
      if (!has_column(c.name)) plan.push_back("ALTER TABLE " + Quote(t->name) + " ADD COLUMN " + ColumnDef(*t, c, false));
    }
    for (const Index& index : t->indexes) {
      auto it = std::find_if(live->indexes.begin(), live->indexes.end(), [&](const LiveIndex& l) { return IEquals(l.name, index.name); });
      if (it == live->indexes.end()) {
        plan.push_back(CreateIndex(*t, index));
      } else if (opts.drop_index && (it->unique != index.unique || !SameColumns(it->columns, index.columns))) {
        // The old index goes first because its name is still taken. Without drop_index, an index
        // that differs under the same name is left alone.
        plan.push_back("DROP INDEX " + Quote(it->name));
        plan.push_back(CreateIndex(*t, index));
      }
    }
    if (opts.drop_index) {
      for (const LiveIndex& l : live->indexes) {
        const bool wanted = std::any_of(t->indexes.begin(), t->indexes.end(), [&](const Index& i) { return IEquals(i.name, l.name); });
        // Only indexes made by CREATE INDEX qualify; SQLite refuses to drop those that back a
        // UNIQUE or PRIMARY KEY constraint.
        if (l.origin == "c" && !wanted) plan.push_back("DROP INDEX " + Quote(l.name));
      }
    }
    // Column drops come after the index drops, since SQLite will not drop a column that an index
    // still uses.
    if (opts.drop_column) {
      for (const std::string& live_column : live->columns) {
        const bool wanted = std::any_of(t->columns.begin(), t->columns.end(), [&](const Column& c) { return IEquals(c.name, live_column); });
        if (!wanted) plan.push_back("ALTER TABLE " + Quote(t->name) + " DROP COLUMN " + Quote(live_column));
      }
    }
  }
  return plan;
}

}  // namespace

// Enum and string leave the switch by break and share the final "text".
std::string_view ColumnType(FieldType type) {
  switch (type) {
    case FieldType::kBool:
      return "bool";
    case FieldType::kUuid:
      return "uuid";
    case FieldType::kInt64:
    case FieldType::kUint32:
    case FieldType::kUint64:
      // AUTOINCREMENT requires the declared type to be exactly INTEGER, in any letter case, so an
      // increment id depends on this name.
      return "integer";
    case FieldType::kBytes:
      return "blob";
    case FieldType::kEnum:
    case FieldType::kString:
      break;
  }
  return "text";
}

Error Migrate(const Context& ctx, Driver& driver, const std::vector<const Table*>& tables, const MigrateOptions& opts) {
  auto plan = Plan(ctx, driver, tables, opts);
  if (!plan) return plan.error();
  // Returning here means a matching file does not even see an empty transaction.
  if (plan->empty()) return {};
  // DDL is transactional in SQLite, so when a statement fails, the ones before it are undone with
  // it.
  return graph::InTx(ctx, driver, [&](const graph::Target& t) -> Error {
    for (const std::string& statement : *plan) {
      auto res = t.Exec(ctx, statement, {});
      if (!res) return res.error();
    }
    return {};
  });
}

// Appends to `out` without clearing it, and leaves it untouched when planning fails. An empty plan
// adds nothing.
Error WriteMigration(const Context& ctx, Driver& driver, const std::vector<const Table*>& tables, const MigrateOptions& opts,
                     std::string* out) {
  auto plan = Plan(ctx, driver, tables, opts);
  if (!plan) return plan.error();
  for (const std::string& statement : *plan) {
    *out += statement;
    *out += ";\n";
  }
  return {};
}

}  // namespace vantrel::sqlrt

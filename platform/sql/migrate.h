// Table definitions and the migrator that brings a SQLite file up to them:
// it inspects the live tables, creates what is missing and adds missing
// columns and indexes, never drops anything unless asked, and runs no
// statement at all for a file that already matches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/driver.h"
#include "platform/sql/value.h"

namespace vantrel::sqlrt {

// Column types: bool -> bool, integers -> integer, texts and enums -> text,
// bytes -> blob, UUID -> uuid. `default_sql` is SQL text of our own table
// definitions ("false", "0", "'VALID'"); `size` is informational (SQLite
// keeps no length).
struct Column {
  std::string name{};
  FieldType type = FieldType::kString;
  bool nullable = false;
  bool unique = false;     // a UNIQUE column (ignored on a primary key column)
  bool increment = false;  // AUTOINCREMENT on an integer primary key
  std::optional<std::string> default_sql{};
  int64_t size = 0;
};

struct Table;

struct ForeignKey {
  std::string symbol{};  // the CONSTRAINT name
  std::vector<const Column*> columns{};
  const Table* ref_table = nullptr;
  std::vector<const Column*> ref_columns{};
  std::string on_delete{}, on_update{};  // e.g. "CASCADE"; empty: none
};

struct Index {
  std::string name{};
  bool unique = false;
  std::vector<const Column*> columns{};
};

struct Table {
  std::string name{};
  std::vector<Column> columns{};
  std::vector<const Column*> primary_key{};
  std::vector<ForeignKey> foreign_keys{};
  std::vector<Index> indexes{};
};

struct MigrateOptions {
  bool drop_column = false;  // drop columns the definitions lack
  bool drop_index = false;   // drop indexes the definitions lack, re-create changed ones
  bool foreign_keys = true;  // new tables carry their foreign keys
};

// The SQL type of a column kind: "bool", "integer", "text", "blob", "uuid".
std::string_view ColumnType(FieldType type);

// Inspects the live tables (pragma_table_info, pragma_index_list,
// pragma_index_info), creates missing tables whole (columns in order,
// PRIMARY KEY, AUTOINCREMENT on an increment id, FOREIGN KEY ... with the
// symbol as CONSTRAINT name, then the indexes), adds missing columns
// (ALTER TABLE ADD COLUMN) and missing indexes, in one transaction. Tables
// and columns are compared by name, indexes by name, columns and uniqueness,
// case-insensitively, never by DDL text; a column whose declared type
// differs is left as it is (SQLite cannot change it in place). A file that
// already matches gets no statement beyond the inspection. Fails, touching
// nothing, for a driver whose dialect is not sqlite3.
Error Migrate(const Context& ctx, Driver& driver, const std::vector<const Table*>& tables, const MigrateOptions& opts);

// The same plan, written as statements (each followed by ";\n") to `out`
// instead of executed.
Error WriteMigration(const Context& ctx, Driver& driver, const std::vector<const Table*>& tables, const MigrateOptions& opts,
                     std::string* out);

}  // namespace vantrel::sqlrt

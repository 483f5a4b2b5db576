// Descriptors: each entity is data (table, label, type name, id kind, fields
// with kind, flags, size, default, validator and enum set, edges, indexes)
// and the generic core of the entity layer, the column lists, the migration's
// table definitions and the start-up registration are driven by it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "pkg/entity/value.h"
#include "platform/error.h"
#include "platform/sql/graph.h"
#include "platform/sql/value.h"

namespace vantrel::entity {

inline constexpr size_t kNoValueIndex = static_cast<size_t>(-1);

// The length validator that the start-up registration copies out of the
// schema.
using TextValidator = std::function<Error(const std::string&)>;

struct FieldDescriptor {
  std::string_view name;    // schema name, e.g. "name_and_description_uploaded"
  std::string_view column;  // storage column, e.g. "base_time_type_uploaded"
  sqlrt::FieldType type;
  size_t value_index;                // the Value alternative that is the field's exact type
  size_t add_index = kNoValueIndex;  // the Value alternative of its increment, or none
  bool optional = false;             // may be absent on create
  bool nullable = false;             // can be cleared to NULL
  bool immutable = false;
  int64_t size = 0;                    // the SQL size of the column (SQLite keeps no length)
  Value (*default_value)() = nullptr;  // the default on create, or none
  // Stores the schema field's default where default_value reads it (the
  // start-up registration, by field name); false for a value of another
  // type. None for a default that is a constant of the package.
  bool (*register_default)(const Value&) = nullptr;
  Error (*validator)(const Value&) = nullptr;  // enum or length validator, or none
  // Stores the schema field's validator where `validator` calls it (the
  // start-up registration, by field name). None for a validator of the
  // package's own.
  void (*register_validator)(const TextValidator&) = nullptr;
  std::span<const std::string_view> enum_values = {};  // the set of an enum field
};

// An index over columns of the entity's own table, besides the one that the
// migration gives each foreign-key column.
struct IndexDescriptor {
  std::span<const std::string_view> columns;
  bool unique = false;
};

struct EntityDescriptor;

struct EdgeDescriptor {
  std::string_view name;  // "basetimes", "measurement", ...
  bool unique;            // leads to one row (many-to-one) or to many (one-to-many)
  bool required;          // a create must set it
  sqlrt::Rel rel;
  bool inverse;
  std::string_view table;   // the table holding the foreign-key column
  std::string_view column;  // the foreign-key column
  std::string_view target_table;
  sqlrt::FieldType target_id_type;
  const EntityDescriptor& (*target)();
};

struct EntityDescriptor {
  std::string_view type_name;  // "Measurement"
  std::string_view label;      // "measurement"
  std::string_view table;      // "measurements"
  sqlrt::FieldType id_type;    // kUuid, kInt64 or kUint64
  size_t id_value_index;
  bool id_settable;                                // the caller may give the id on create
  std::span<const FieldDescriptor> fields;         // without the id, in schema order
  std::span<const std::string_view> columns;       // "id", then the field columns (no foreign key): ColumnsOf
  std::span<const std::string_view> foreign_keys;  // the columns of its edges to an owner: ForeignKeysOf
  std::span<const EdgeDescriptor> edges;           // in the record's edge order
  std::span<const IndexDescriptor> indexes = {};
};

// "id", then the column of each field, in order: the descriptor's columns.
template <size_t N>
constexpr std::array<std::string_view, N + 1> ColumnsOf(const FieldDescriptor (&fields)[N]) {
  std::array<std::string_view, N + 1> out{};
  out[0] = "id";
  for (size_t i = 0; i < N; ++i) out[i + 1] = fields[i].column;
  return out;
}

// The edges whose foreign-key column lies in `table` (the entity's edges to
// its owner), and their columns in edge order: the descriptor's foreign keys.
constexpr size_t CountForeignKeys(std::span<const EdgeDescriptor> edges, std::string_view table) {
  size_t n = 0;
  for (const EdgeDescriptor& e : edges) n += e.table == table ? 1 : 0;
  return n;
}
template <size_t N>
constexpr std::array<std::string_view, N> ForeignKeysOf(std::span<const EdgeDescriptor> edges, std::string_view table) {
  std::array<std::string_view, N> out{};
  size_t n = 0;
  for (const EdgeDescriptor& e : edges) {
    if (e.table == table) out[n++] = e.column;
  }
  return out;
}

// True when `column` is one of the descriptor's columns or foreign-key
// columns (exact, case-sensitive; columns first).
inline bool ValidColumn(const EntityDescriptor& d, std::string_view column) {
  for (std::string_view c : d.columns) {
    if (c == column) return true;
  }
  for (std::string_view c : d.foreign_keys) {
    if (c == column) return true;
  }
  return false;
}

// The field stored in `column`, or null (the id has no field entry).
inline const FieldDescriptor* FieldByColumn(const EntityDescriptor& d, std::string_view column) {
  for (const FieldDescriptor& f : d.fields) {
    if (f.column == column) return &f;
  }
  return nullptr;
}

// A descriptor's validator over a typed validator F; a value of another type
// is refused.
template <class T, Error (*F)(const T&)>
Error ValidatorOf(const Value& v) {
  if (const T* p = std::get_if<T>(&v)) return F(*p);
  return Error::New("entity: validator of " + TypeName(Value(T{})) + " given " + TypeName(v));
}

// A descriptor's default read from the package variable *V when a create
// asks for it (the start-up registration fills some of them in).
template <const auto* V>
Value DefaultOf() {
  return Value(*V);
}

// The registration's store of a default into the package variable *V.
template <auto* V>
bool RegisterDefault(const Value& v) {
  using T = std::remove_cvref_t<decltype(*V)>;
  const T* p = std::get_if<T>(&v);
  if (p == nullptr) return false;
  *V = *p;
  return true;
}

// The registration's store of a validator into the package variable *V.
template <TextValidator* V>
void RegisterValidator(const TextValidator& validator) {
  *V = validator;
}

}  // namespace vantrel::entity

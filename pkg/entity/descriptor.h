// Descriptors: each entity is data (table, label, type name, id kind, fields
// with kind, flags, default, validator and enum set, foreign keys, edges) and
// the generic core of the entity layer is driven by it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "pkg/entity/value.h"
#include "platform/error.h"
#include "platform/sql/graph.h"
#include "platform/sql/value.h"

namespace vantrel::entity {

inline constexpr size_t kNoValueIndex = static_cast<size_t>(-1);

struct FieldDescriptor {
  std::string_view name;    // schema name, e.g. "name_and_description_uploaded"
  std::string_view column;  // storage column, e.g. "base_time_type_uploaded"
  sqlrt::FieldType type;
  size_t value_index;                  // the Value alternative that is the field's exact type
  size_t add_index = kNoValueIndex;    // the Value alternative of its increment, or none
  bool optional = false;               // may be absent on create
  bool nullable = false;               // can be cleared to NULL
  bool immutable = false;
  Value (*default_value)() = nullptr;             // the default on create, or none
  Error (*validator)(const Value&) = nullptr;     // enum or length validator, or none
  std::span<const std::string_view> enum_values = {};  // the set of an enum field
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
  bool id_settable;                            // the caller may give the id on create
  std::span<const FieldDescriptor> fields;     // without the id, in schema order
  std::span<const std::string_view> columns;   // "id", then the field columns (no foreign key)
  std::span<const std::string_view> foreign_keys;
  std::span<const EdgeDescriptor> edges;       // in the record's edge order
};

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

}  // namespace vantrel::entity

// The descriptors of the hand-written entity schema: fields (kind, flags,
// default, validators, storage column, size, enum set), edges and indexes.
// The start-up registration copies defaults and validators out of them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/entity/value.h"
#include "platform/error.h"
#include "platform/sql/value.h"

namespace vantrel::entity::schema {

using TextValidator = std::function<Error(const std::string&)>;

struct Field {
  std::string name = {};
  sqlrt::FieldType kind = sqlrt::FieldType::kString;
  bool optional = false;  // may be absent on create
  bool nillable = false;  // NULL reads as absent, not as the zero value
  bool unique = false;
  bool immutable = false;
  std::optional<Value> default_value = {};
  std::vector<TextValidator> validators = {};
  std::string storage_key = {};  // the column when it differs from the name
  int64_t size = 0;         // the SQL size (SQLite keeps no length)
  std::span<const std::string_view> enum_values = {};

  // The storage column: the storage key, or the name.
  std::string_view Column() const { return storage_key.empty() ? std::string_view(name) : storage_key; }
};

struct Edge {
  std::string name = {};
  std::string target = {};  // the type name of the other entity
  bool unique = false;    // to exactly one row
  bool required = false;  // a create must set it
  std::string ref = {};   // for an inverse edge: the forward edge of the other entity
};

struct Index {
  std::vector<std::string> fields = {};
  std::vector<std::string> edges = {};
  bool unique = false;
};

// No error when `text` has at most `max` bytes, else
// "value is greater than the required length".
TextValidator MaxLen(size_t max);

}  // namespace vantrel::entity::schema

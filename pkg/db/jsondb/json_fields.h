// Typed access to the members of the store's JSON records. Reading follows the
// files' rules: keys match regardless of letter case, a missing key or a null
// leaves the field as it was, a value of the wrong kind or out of the field's
// range is an error. Reading goes on past a bad member, so the other fields
// are still filled in; the first error is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "platform/json_writer.h"

namespace vantrel::jsondb {

class FieldReader {
 public:
  // Reads the members of `value`, which must outlive the reader. A null reads
  // as an object without members; any other non-object is an error.
  explicit FieldReader(const nlohmann::json& value);

  void Int(std::string_view key, int64_t& out);
  void Uint32(std::string_view key, uint32_t& out);
  void Uint64(std::string_view key, uint64_t& out);
  void String(std::string_view key, std::string& out);
  void Bool(std::string_view key, bool& out);
  // Any JSON value; a null or a missing key leaves `out` as it was.
  void Any(std::string_view key, std::optional<nlohmann::json>& out);
  // The array under `key`, or null when the key is missing or null; any
  // other kind is an error (and null is returned).
  const nlohmann::json* Array(std::string_view key);

  // Keeps `err` unless an earlier error is kept already.
  void Note(Error err);
  const Error& Err() const { return err_; }

 private:
  const nlohmann::json* Find(std::string_view key) const;
  void Mismatch(std::string_view key, const nlohmann::json& v, std::string_view type);

  const nlohmann::json* object_ = nullptr;
  Error err_;
};

// Writes a generic JSON value: object members in the value's own order
// (ascending keys), integers exactly, other numbers as double-precision values.
void WriteValue(JsonWriter& w, const nlohmann::json& value);

}  // namespace vantrel::jsondb

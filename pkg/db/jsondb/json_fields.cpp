/*
 * Reads typed fields out of a parsed JSON object and writes JSON values back through a JsonWriter.
 * A FieldReader is built on one value and then asked for field after field; the readers look their
 * key up with Find and leave the output untouched when the field is absent, null or of the wrong
 * type. A mismatch does not stop the reading: Note keeps the first error in err_, so outputs count
 * only once that has been checked.
 */
#include "pkg/db/jsondb/json_fields.h"

#include <algorithm>
#include <limits>

namespace vantrel::jsondb {

namespace {

// Folds the ASCII letters alone; other bytes must match exactly.
bool EqualFold(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char x, char y) { return lower(static_cast<unsigned char>(x)) ==
                                                 lower(static_cast<unsigned char>(y)); });
}

// How a decoding error names a JSON value: "string", "number 1.5", ...
std::string KindOf(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object: return "object";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::boolean: return "bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "number " + v.dump();
    default: return std::string(v.type_name());
  }
}

}  // namespace

// null acts as an object without fields and is no error. The reader keeps a pointer to `value`,
// which must outlive it.
FieldReader::FieldReader(const nlohmann::json& value) {
  if (value.is_object()) {
    object_ = &value;
  } else if (!value.is_null()) {
    err_ = Error::New(fmt::format("json: cannot unmarshal {} into an object", KindOf(value)));
  }
}

const nlohmann::json* FieldReader::Find(std::string_view key) const {
  if (object_ == nullptr) return nullptr;
  auto exact = object_->find(key);
  // An exact key settles the lookup even when it is null: with {"id": null, "ID": 5}, asking for
  // "id" finds nothing.
  if (exact != object_->end()) return exact->is_null() ? nullptr : &*exact;
  // Keys are visited in sorted order, so with "ID" and "Id" both present, asking for "id" takes
  // "ID".
  for (auto it = object_->begin(); it != object_->end(); ++it) {
    if (EqualFold(it.key(), key)) return it->is_null() ? nullptr : &*it;
  }
  return nullptr;
}

void FieldReader::Note(Error err) {
  // Later errors are dropped; the first one is reported.
  if (!err_) err_ = std::move(err);
}

void FieldReader::Mismatch(std::string_view key, const nlohmann::json& v, std::string_view type) {
  Note(Error::New(
      fmt::format("json: cannot unmarshal {} into field \"{}\" of type {}", KindOf(v), key, type)));
}

void FieldReader::Int(std::string_view key, int64_t& out) {
  const nlohmann::json* v = Find(key);
  if (v == nullptr) return;
  // is_number_integer also holds for unsigned values, so the second test narrows this branch to
  // signed ones, which the parser uses for negative numbers.
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    out = v->get<int64_t>();
  } else if (v->is_number_unsigned() &&
             v->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    // The range test keeps the cast from wrapping: 9223372036854775807 passes, one more is a
    // mismatch. A float such as 1.0 is refused too.
    out = static_cast<int64_t>(v->get<uint64_t>());
  } else {
    Mismatch(key, *v, "int64");
  }
}

void FieldReader::Uint64(std::string_view key, uint64_t& out) {
  const nlohmann::json* v = Find(key);
  if (v == nullptr) return;
  // The parser stores every non-negative integer as unsigned.
  if (v->is_number_unsigned()) {
    out = v->get<uint64_t>();
  } else {
    Mismatch(key, *v, "uint64");
  }
}

void FieldReader::Uint32(std::string_view key, uint32_t& out) {
  const nlohmann::json* v = Find(key);
  if (v == nullptr) return;
  // 4294967295 is the largest value taken; 4294967296 and -1 are mismatches.
  if (v->is_number_unsigned() && v->get<uint64_t>() <= std::numeric_limits<uint32_t>::max()) {
    out = static_cast<uint32_t>(v->get<uint64_t>());
  } else {
    Mismatch(key, *v, "uint32");
  }
}

void FieldReader::String(std::string_view key, std::string& out) {
  const nlohmann::json* v = Find(key);
  if (v == nullptr) return;
  if (v->is_string()) {
    out = v->get<std::string>();
  } else {
    Mismatch(key, *v, "string");
  }
}

void FieldReader::Bool(std::string_view key, bool& out) {
  const nlohmann::json* v = Find(key);
  if (v == nullptr) return;
  if (v->is_boolean()) {
    out = v->get<bool>();
  } else {
    Mismatch(key, *v, "bool");
  }
}

// Takes a value of whatever type as a copy, so there is no mismatch to note.
void FieldReader::Any(std::string_view key, std::optional<nlohmann::json>& out) {
  const nlohmann::json* v = Find(key);
  if (v != nullptr) out = *v;
}

// A null result can mean absent, null or the wrong type; the last also notes an error. Otherwise
// the pointer leads into the parsed document and lives no longer than it.
const nlohmann::json* FieldReader::Array(std::string_view key) {
  const nlohmann::json* v = Find(key);
  if (v == nullptr || v->is_array()) return v;
  Mismatch(key, *v, "array");
  return nullptr;
}

// Walks the value recursively. Object members come out sorted by key, not in the order of the text
// they were parsed from.
void WriteValue(JsonWriter& w, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      w.BeginObject();
      for (auto it = value.begin(); it != value.end(); ++it) {
        w.Key(it.key());
        WriteValue(w, *it);
      }
      w.EndObject();
      return;
    case nlohmann::json::value_t::array:
      w.BeginArray();
      for (const auto& item : value) WriteValue(w, item);
      w.EndArray();
      return;
    case nlohmann::json::value_t::string: w.String(value.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::boolean: w.Bool(value.get<bool>()); return;
    case nlohmann::json::value_t::number_integer: w.Int(value.get<int64_t>()); return;
    // Kept apart from the signed case so that values above the int64 range are written unchanged.
    case nlohmann::json::value_t::number_unsigned: w.Uint(value.get<uint64_t>()); return;
    case nlohmann::json::value_t::number_float: w.Double(value.get<double>()); return;
    default: w.Null(); return;
  }
}

}  // namespace vantrel::jsondb

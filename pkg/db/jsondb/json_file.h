// The JSON files of the store and of the edge daemon's state: written whole
// (two-blank indentation, HTML-safe escaping) to a temporary file that then
// replaces the file in one rename, so a reader sees the old or the new text;
// read and decoded under the rules of FieldReader.
//
// A record type provides `void Encode(JsonWriter&) const` and
// `void Decode(FieldReader&)`.
#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pkg/db/jsondb/file_io.h"
#include "pkg/db/jsondb/json_fields.h"
#include "pkg/model/in_file.h"
#include "platform/error.h"
#include "platform/json_writer.h"

namespace vantrel::jsondb {

template <class T>
concept JsonRecord = requires(const T& c, T& m, JsonWriter& w, FieldReader& r) {
  c.Encode(w);
  m.Decode(r);
};

// The text of one file: what `encode` writes, indented by two blanks.
std::string EncodeJson(const std::function<void(JsonWriter&)>& encode);

// Writes `text` to path".tmp", made anew and never through a link
// (permission 0644, flushed to the disk with `sync`; see WriteNewFile), and
// renames it to `path`; on a failure path".tmp" is removed.
Error WriteFileAtomic(const std::filesystem::path& path, std::string_view text, bool sync);

// Writes a record's file whole, not synced.
template <JsonRecord T>
Error WriteJSON(const std::filesystem::path& path, const T& value) {
  return WriteFileAtomic(path, EncodeJson([&](JsonWriter& w) { value.Encode(w); }), false);
}

// Parses one JSON text. Nesting deeper than 1000 levels is refused, so no
// input can exhaust the stack of what copies or writes the value later.
Result<nlohmann::json> ParseJson(std::string_view text);

// Decodes a JSON text into `target`. Members that could be read are kept in
// `target` even when an error is returned.
template <JsonRecord T>
Error DecodeJson(std::string_view text, T& target) {
  auto value = ParseJson(text);
  if (!value) return value.error();
  FieldReader reader(*value);
  if (reader.Err()) return reader.Err();
  target.Decode(reader);
  return reader.Err();
}

// `err`, about the content of the file at `path`, with the file named at
// its end: "<err> (in <path>)". It wraps `err`.
using model::InFile;

// Reads a record's file; a missing file is an error that IsNotExist knows.
// Every error names the file.
template <JsonRecord T>
Error ReadJSON(const std::filesystem::path& path, T& target) {
  auto text = ReadFile(path);
  if (!text) return text.error();
  if (Error err = DecodeJson(*text, target)) return InFile(err, path);
  return {};
}

}  // namespace vantrel::jsondb

// Writes JSON with members in the order they are written, escaped as the
// tool's files and request bodies need (Go's encoding/json: <, > and &
// as \u003c, \u003e, \u0026; U+2028 and U+2029 escaped; \n, \r and \t,
// other control characters as \u00XX; each invalid UTF-8 byte as \ufffd).
// Indent 0 is compact; indent 2 gives the files' layout (each member and
// element on its own line, ": " after keys, "{}" and "[]" for empty
// containers, no line break at the end).
//
//   JsonWriter w(2);
//   w.BeginObject(); w.Key("uuid"); w.String(id); w.EndObject();
//   std::string text = w.Take();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace vantrel {

class JsonWriter {
 public:
  explicit JsonWriter(int indent = 0) : indent_(indent) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);

  void String(std::string_view v);
  void Int(int64_t v);
  void Uint(uint64_t v);
  // Go's float64 encoding: shortest form, exponent form below 1e-6 and from
  // 1e21 ("1e-7", "1e+21"). NaN and the infinities have no JSON form: they
  // are written as null and recorded in Err().
  void Double(double v);
  void Bool(bool v);
  void Null();
  // An already encoded JSON value: checked, written with its own number
  // texts and escapes (plus the escaping above where its strings need it)
  // and re-indented to the writer's layout. An invalid value is written as
  // null and recorded in Err().
  void Raw(std::string_view json);

  const std::string& Text() const { return out_; }
  std::string Take() { return std::move(out_); }
  // The first value that could not be written, or no error.
  const Error& Err() const { return err_; }

  // The quoted, escaped form of a text.
  static std::string Quote(std::string_view v);

 private:
  class RawReader;

  void BeforeValue();
  void NewLine();
  void Open(bool object);
  void Close(bool object);
  void KeyText(std::string_view quoted);
  void ValueText(std::string_view text);

  int indent_;
  std::string out_;
  struct Level {
    bool object;
    bool empty = true;
  };
  std::vector<Level> stack_;
  bool after_key_ = false;
  Error err_;
};

}  // namespace vantrel

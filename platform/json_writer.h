// Writes JSON with members in the order they are written, escaped as the
// tool's files and request bodies need (Go's encoding/json: <, > and &
// as \u003c, \u003e, \u0026; U+2028 and U+2029 escaped; invalid UTF-8 as
// U+FFFD). Indent 0 is compact; indent 2 gives the files' layout ("{}" and
// "[]" for empty containers).
//
//   JsonWriter w(2);
//   w.BeginObject(); w.Key("uuid"); w.String(id); w.EndObject();
//   std::string text = w.Take();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // Go's float64 encoding: shortest form, exponent below 1e-6 and from 1e21.
  void Double(double v);
  void Bool(bool v);
  void Null();
  // An already encoded JSON value, written as it is (re-indented when
  // indenting).
  void Raw(std::string_view json);

  const std::string& Text() const { return out_; }
  std::string Take() { return std::move(out_); }

  // The quoted, escaped form of a text.
  static std::string Quote(std::string_view v);

 private:
  void BeforeValue();
  void NewLine();
  int indent_;
  std::string out_;
  struct Level {
    bool object;
    bool empty = true;
  };
  std::vector<Level> stack_;
  bool after_key_ = false;
};

}  // namespace vantrel

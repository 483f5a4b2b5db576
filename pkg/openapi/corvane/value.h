// The dynamic values of a model's member table (ToMap): what a record turns
// into when the client writes it as JSON or expands it into query pairs.
// A Value is one of: null, a truth value, a signed or unsigned integer, a
// number (single or double precision), a text, a point in time, a list, a
// table, a record (a model with ToMap), a free JSON value, or an already
// encoded JSON text of a model that has no table of its own (the marker
// one-of).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/time.h"

namespace vantrel::openapi {

class Value;
class MappedNullable;

// A model's members by JSON key; std::map keeps the keys in ascending byte
// order, the order in which the JSON writer puts them.
using Map = std::map<std::string, Value>;
using List = std::vector<Value>;

// The interface of the models: their members as a table.
class MappedNullable {
 public:
  virtual ~MappedNullable() = default;
  virtual Result<Map> ToMap() const = 0;
  // The model's type name, as it appears in texts that name a type.
  virtual std::string_view TypeName() const = 0;
};

class Value {
 public:
  struct Int {
    int64_t v;
  };
  struct Uint {
    uint64_t v;
  };
  struct Number {
    double v;
    bool single;  // a float32 member: written with single-precision digits
  };
  // The JSON text of a value that writes itself (empty when it writes
  // nothing) and its type name.
  struct Encoded {
    std::string json;
    std::string type_name;
  };
  using Record = std::shared_ptr<const MappedNullable>;

  Value() = default;  // null
  Value(bool v) : v_(v) {}
  Value(int32_t v) : v_(Int{v}) {}
  Value(int64_t v) : v_(Int{v}) {}
  Value(uint32_t v) : v_(Uint{v}) {}
  Value(uint64_t v) : v_(Uint{v}) {}
  Value(float v) : v_(Number{v, true}) {}
  Value(double v) : v_(Number{v, false}) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(Time v) : v_(v) {}
  Value(List v) : v_(std::make_shared<const List>(std::move(v))) {}
  Value(Map v) : v_(std::make_shared<const Map>(std::move(v))) {}
  Value(Record v) : v_(std::move(v)) {}
  Value(nlohmann::json v) : v_(std::make_shared<const nlohmann::json>(std::move(v))) {}
  Value(Encoded v) : v_(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  const bool* AsBool() const { return std::get_if<bool>(&v_); }
  const Int* AsInt() const { return std::get_if<Int>(&v_); }
  const Uint* AsUint() const { return std::get_if<Uint>(&v_); }
  const Number* AsNumber() const { return std::get_if<Number>(&v_); }
  const std::string* AsString() const { return std::get_if<std::string>(&v_); }
  const Time* AsTime() const { return std::get_if<Time>(&v_); }
  const List* AsList() const;
  const Map* AsMap() const;
  const MappedNullable* AsRecord() const;
  const nlohmann::json* AsJson() const;
  const Encoded* AsEncoded() const { return std::get_if<Encoded>(&v_); }

 private:
  std::variant<std::monostate, bool, Int, Uint, Number, std::string, Time, std::shared_ptr<const List>,
               std::shared_ptr<const Map>, Record, std::shared_ptr<const nlohmann::json>, Encoded>
      v_;
};

// Writes a value as compact JSON: tables with their keys in ascending byte
// order at every depth, records through their tables, times as RFC 3339
// texts. Fails for a number that JSON cannot hold (NaN, infinities), a time
// whose year has not four digits, and an encoded value that is empty.
Result<std::string> EncodeJson(const Value& v);

// The default text form of a value (%v): texts as they are, numbers in
// their shortest form, lists as [a b], tables as map[k:v].
std::string FormatValue(const Value& v);

}  // namespace vantrel::openapi

// The one reader and writer of all REST models, driven by a descriptor per
// model: its members in declaration order, each with its JSON key, its data
// member and whether it is required. Only the models' source files include
// this header; each defines its model with OPENAPI_DEFINE_MODEL.
//
// Reading follows the server's JSON as the client needs it: a key that names
// no member is skipped (refused when strict), a missing key or a null value
// leaves the member as it is (optional members stay absent), and a value of
// the wrong JSON kind fails the whole reply. Types with a reader of their own
// (the base-time type, the marker one-of) also receive nulls.
#pragma once

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/value.h"
#include "platform/error.h"
#include "platform/time.h"

namespace vantrel::openapi::codec {

using Json = nlohmann::json;

template <class M, class T>
struct Field {
  std::string_view key;
  T M::*member;
  bool required;
};

template <class M, class T>
constexpr Field<M, T> Required(std::string_view key, T M::*member) {
  return {key, member, true};
}
template <class M, class T>
constexpr Field<M, std::optional<T>> Optional(std::string_view key, std::optional<T> M::*member) {
  return {key, member, false};
}

// Where a value is read: for the texts of type errors.
struct Where {
  std::string_view model;
  std::string_view key;
  ReadMode mode;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// A model read member by member (it has FromJson and a type name).
template <class T>
concept Model = requires(T& m, const Json& j) {
  { m.FromJson(j, ReadMode{}) } -> std::same_as<Error>;
  T::kTypeName;
};
// A type with a reader of its own, which also receives nulls.
template <class T>
concept OwnReader = requires(T& v, const Json& j) {
  { v.ReadJson(j) } -> std::same_as<Error>;
};
// A type that writes itself (the one-of).
template <class T>
concept OwnWriter = requires(const T& v) {
  { v.MarshalJSON() } -> std::same_as<Result<std::string>>;
  T::kTypeName;
}
&&!std::is_base_of_v<MappedNullable, T>;

// Parses a whole JSON text; nesting deeper than 1000 levels is refused.
Result<Json> Parse(std::string_view text);

std::string KindOf(const Json& j);
// A JSON text of blanks only (what an empty XML element reads as).
bool IsBlankText(const Json& j);
Error TypeError(const Json& j, const Where& w, std::string_view type);
Error UnknownField(std::string_view key);

template <class T>
std::string TypeNameOf() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return "int32";
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return "int64";
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else if constexpr (std::is_same_v<T, Time>) {
    return "Time";
  } else if constexpr (std::is_same_v<T, Json>) {
    return "object";
  } else if constexpr (IsVector<T>::value) {
    return "[]" + TypeNameOf<typename T::value_type>();
  } else {
    return std::string(T::kTypeName);
  }
}

Error ReadText(const Json& j, std::string& out, const Where& w);
Error ReadBool(const Json& j, bool& out, const Where& w);
Error ReadInteger(const Json& j, int64_t min, int64_t max, int64_t& out, const Where& w, std::string_view type);
Error ReadSingle(const Json& j, float& out, const Where& w);
Error ReadTime(const Json& j, Time& out, const Where& w);
Error ReadFreeObject(const Json& j, Json& out, const Where& w);

// Reads a value that is not null (nulls are the callers' business).
template <class T>
Error Read(const Json& j, T& out, const Where& w) {
  if constexpr (OwnReader<T>) {
    return out.ReadJson(j);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return ReadText(j, out, w);
  } else if constexpr (std::is_same_v<T, bool>) {
    return ReadBool(j, out, w);
  } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
    int64_t v = 0;
    if (Error err =
            ReadInteger(j, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v, w, TypeNameOf<T>())) {
      return err;
    }
    out = static_cast<T>(v);
    return {};
  } else if constexpr (std::is_same_v<T, float>) {
    return ReadSingle(j, out, w);
  } else if constexpr (std::is_same_v<T, Time>) {
    return ReadTime(j, out, w);
  } else if constexpr (std::is_same_v<T, Json>) {
    return ReadFreeObject(j, out, w);
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    if (!j.is_array() && w.mode.texts) {  // one XML element of a list
      Json one = Json::array({j});
      return Read(one, out, w);
    }
    if (!j.is_array()) return TypeError(j, w, TypeNameOf<T>());
    T list;
    list.reserve(j.size());
    for (const Json& item : j) {
      E& e = list.emplace_back();
      if (item.is_null() && !OwnReader<E>) continue;  // a null element is the empty value
      if (Error err = Read(item, e, w)) return err;
    }
    out = std::move(list);
    return {};
  } else {
    static_assert(Model<T>, "no JSON reader for this member type");
    if (w.mode.texts && IsBlankText(j)) return {};  // an empty XML element
    if (!j.is_object()) return TypeError(j, w, TypeNameOf<T>());
    return out.FromJson(j, w.mode);
  }
}

// Reads one member from its JSON value.
template <class T>
Error ReadMember(const Json& j, T& member, const Where& w) {
  if constexpr (IsOptional<T>::value) {
    if (j.is_null()) return {};  // absent
    typename T::value_type v{};
    if (Error err = Read(j, v, w)) return err;
    member = std::move(v);
    return {};
  } else {
    if (j.is_null() && !OwnReader<T>) return {};
    return Read(j, member, w);
  }
}

// The body of a model's FromJson.
template <class M, class... F>
Error ReadModel(const Json& j, M& m, ReadMode mode, const std::tuple<F...>& fields) {
  if (!j.is_object()) return TypeError(j, Where{M::kTypeName, "", mode}, M::kTypeName);
  for (const auto& [key, item] : j.items()) {
    bool known = false;
    Error err;
    auto try_field = [&](const auto& f) {
      if (f.key != key) return false;
      known = true;
      err = ReadMember(item, m.*(f.member), Where{M::kTypeName, f.key, mode});
      return true;
    };
    std::apply([&](const auto&... f) { (void)(try_field(f) || ...); }, fields);
    if (err) return err;
    if (!known && mode.strict) return UnknownField(key);
  }
  return {};
}

// The value of a member in the model's table.
template <class T>
Value ToValue(const T& v) {
  if constexpr (IsOptional<T>::value) {
    return v ? ToValue(*v) : Value();
  } else if constexpr (IsVector<T>::value) {
    List list;
    list.reserve(v.size());
    for (const auto& e : v) list.push_back(ToValue(e));
    return Value(std::move(list));
  } else if constexpr (std::is_base_of_v<MappedNullable, T>) {
    return Value(Value::Record(std::make_shared<const T>(v)));
  } else if constexpr (OwnWriter<T>) {
    auto text = v.MarshalJSON();
    return Value(Value::Encoded{text ? *text : std::string(), std::string(T::kTypeName)});
  } else if constexpr (requires { v.String(); } && !std::is_same_v<T, Time>) {
    return Value(std::string(v.String()));  // a text enumeration
  } else if constexpr (std::is_same_v<T, Json>) {
    return v.is_null() ? Value() : Value(v);
  } else {
    return Value(v);
  }
}

// The body of a model's ToMap: required members always, optional members
// only when present.
template <class M, class... F>
Map ToMapOf(const M& m, const std::tuple<F...>& fields) {
  Map out;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              const auto& member = m.*(f.member);
              if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) {
                if (!f.required && !member) return;
              }
              out.emplace(std::string(f.key), ToValue(member));
            }(),
            ...);
      },
      fields);
  return out;
}

}  // namespace vantrel::openapi::codec

// Defines ToMap, MarshalJSON and FromJson of `Self` from its members, given
// as codec::Required / codec::Optional entries in declaration order.
#define OPENAPI_DEFINE_MODEL(Self, ...)                                                            \
  namespace {                                                                                      \
  const auto& Self##Fields() {                                                                     \
    static const auto fields = std::make_tuple(__VA_ARGS__);                                       \
    return fields;                                                                                 \
  }                                                                                                \
  }                                                                                                \
  ::vantrel::Result<::vantrel::openapi::Map> Self::ToMap() const {                                 \
    return ::vantrel::openapi::codec::ToMapOf(*this, Self##Fields());                              \
  }                                                                                                \
  ::vantrel::Result<std::string> Self::MarshalJSON() const {                                       \
    return ::vantrel::openapi::EncodeJson(                                                         \
        ::vantrel::openapi::Value(::vantrel::openapi::codec::ToMapOf(*this, Self##Fields())));     \
  }                                                                                                \
  ::vantrel::Error Self::FromJson(const nlohmann::json& json, ::vantrel::openapi::ReadMode mode) { \
    return ::vantrel::openapi::codec::ReadModel(json, *this, mode, Self##Fields());                \
  }

// What every REST model has: the accessors of its members and the
// declarations of its writer and reader. A model is a plain record with one
// public data member per JSON member; required members hold a value (their
// empty value until set), optional members are std::optional and absent
// until set. Each accessor exists twice: as a member, and as a static
// function taking a pointer that may be null, which answers for an absent
// record (a reply that had no body):
//
//   Measurement::GetName(reply.get())        // "" when reply is null
//   MeasurementSequenceGroup::HasFinalSequenceNumber(&group)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "platform/time.h"
#include "pkg/openapi/corvane/utils.h"
#include "pkg/openapi/corvane/value.h"

namespace vantrel::openapi {
// How the reply reader reads a model: `strict` refuses keys that name no
// member; `texts` reads numbers, truth values and lists from the texts of an
// XML reply.
struct ReadMode {
  bool strict = false;
  bool texts = false;
};
}  // namespace vantrel::openapi

namespace vantrel::openapi::detail {
template <class T>
const T& EmptyOf() {
  static const T empty{};
  return empty;
}
}  // namespace vantrel::openapi::detail

// A required member `Name` of type `Type`.
#define OPENAPI_REQUIRED(Self, Type, Name)                                                              \
  const Type& Get##Name() const { return Name; }                                                        \
  static const Type& Get##Name(const Self* o) { return o ? o->Name : ::vantrel::openapi::detail::EmptyOf<Type>(); } \
  std::pair<const Type*, bool> Get##Name##Ok() const { return {&Name, true}; }                          \
  static std::pair<const Type*, bool> Get##Name##Ok(const Self* o) {                                    \
    return o ? o->Get##Name##Ok() : std::pair<const Type*, bool>{nullptr, false};                       \
  }                                                                                                     \
  void Set##Name(Type v) { Name = std::move(v); }

// An optional member `Name`, held as std::optional<Type>.
#define OPENAPI_OPTIONAL(Self, Type, Name)                                                              \
  const Type& Get##Name() const { return Name ? *Name : ::vantrel::openapi::detail::EmptyOf<Type>(); }   \
  static const Type& Get##Name(const Self* o) { return o ? o->Get##Name() : ::vantrel::openapi::detail::EmptyOf<Type>(); } \
  std::pair<const Type*, bool> Get##Name##Ok() const {                                                  \
    return Name ? std::pair<const Type*, bool>{&*Name, true} : std::pair<const Type*, bool>{nullptr, false}; \
  }                                                                                                     \
  static std::pair<const Type*, bool> Get##Name##Ok(const Self* o) {                                    \
    return o ? o->Get##Name##Ok() : std::pair<const Type*, bool>{nullptr, false};                       \
  }                                                                                                     \
  bool Has##Name() const { return Name.has_value(); }                                                   \
  static bool Has##Name(const Self* o) { return o && o->Has##Name(); }                                  \
  void Set##Name(Type v) { Name = std::move(v); }

// A required list `Name`, held as std::optional<std::vector<Elem>>: empty
// (no list, written as null) until set; the getters give an empty list then.
#define OPENAPI_REQUIRED_LIST(Self, Elem, Name)                                                         \
  const std::vector<Elem>& Get##Name() const {                                                          \
    return Name ? *Name : ::vantrel::openapi::detail::EmptyOf<std::vector<Elem>>();                     \
  }                                                                                                     \
  static const std::vector<Elem>& Get##Name(const Self* o) {                                            \
    return o ? o->Get##Name() : ::vantrel::openapi::detail::EmptyOf<std::vector<Elem>>();               \
  }                                                                                                     \
  std::pair<const std::vector<Elem>*, bool> Get##Name##Ok() const { return {&Get##Name(), true}; }      \
  static std::pair<const std::vector<Elem>*, bool> Get##Name##Ok(const Self* o) {                       \
    return o ? o->Get##Name##Ok() : std::pair<const std::vector<Elem>*, bool>{nullptr, false};          \
  }                                                                                                     \
  void Set##Name(std::vector<Elem> v) { Name = std::move(v); }

// A required free object `Name` (any JSON members), held as a JSON value
// that is null (no table, written as null) until set. On an absent record
// the getter with flag gives a new empty table and false.
#define OPENAPI_FREE_OBJECT(Self, Name)                                                                 \
  const nlohmann::json& Get##Name() const { return Name; }                                              \
  static const nlohmann::json& Get##Name(const Self* o) {                                               \
    return o ? o->Name : ::vantrel::openapi::detail::EmptyOf<nlohmann::json>();                         \
  }                                                                                                     \
  std::pair<nlohmann::json, bool> Get##Name##Ok() const { return {Name, true}; }                        \
  static std::pair<nlohmann::json, bool> Get##Name##Ok(const Self* o) {                                 \
    return o ? o->Get##Name##Ok() : std::pair<nlohmann::json, bool>{nlohmann::json::object(), false};   \
  }                                                                                                     \
  void Set##Name(nlohmann::json v) { Name = std::move(v); }

// The writer and reader of a model, defined in its source file with
// OPENAPI_DEFINE_MODEL (model_codec.h).
#define OPENAPI_MODEL(Self)                                                                             \
  static constexpr std::string_view kTypeName = #Self;                                                  \
  std::string_view TypeName() const override { return kTypeName; }                                      \
  /* The members as a table of JSON key to value; never fails. */                                       \
  ::vantrel::Result<::vantrel::openapi::Map> ToMap() const override;                                    \
  /* The JSON text of the table, or the JSON writer's error. */                                         \
  ::vantrel::Result<std::string> MarshalJSON() const;                                                   \
  /* Fills the members from a JSON object (the client's reply reader); */                              \
  /* see ReadMode. */                                                                                  \
  ::vantrel::Error FromJson(const nlohmann::json& json, ::vantrel::openapi::ReadMode mode);

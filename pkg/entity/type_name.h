// The %T text of a value of any C++ type, for messages that name a type: the
// entity::Value types by their TypeName text, int as "int", a null pointer
// as "<nil>", anything else by its C++ name.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>

#include "pkg/entity/value.h"

namespace vantrel::entity {

// The demangled C++ name of a type.
std::string DemangledName(const std::type_info& type);

namespace detail {
template <class T, class V>
struct IsAlternative;
template <class T, class... A>
struct IsAlternative<T, std::variant<A...>> : std::disjunction<std::is_same<T, A>...> {};
}  // namespace detail

template <class T>
std::string TypeNameOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, int>) {
    return "int";
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return "<nil>";
  } else if constexpr (detail::IsAlternative<U, Value>::value) {
    return TypeName(Value(std::in_place_type<U>));
  } else {
    return DemangledName(typeid(U));
  }
}

}  // namespace vantrel::entity

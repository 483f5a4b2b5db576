// The test for an absent value that the models and the request builder use.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

#include "pkg/openapi/corvane/value.h"

namespace vantrel::openapi {

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsFunction : std::false_type {};
template <class T>
struct IsFunction<std::function<T>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
}  // namespace detail

// True for an absent value: an empty optional, a null pointer or function, a
// null JSON value or a null Value; for a fixed-size array, true when every
// element is zero. False for texts, numbers and records.
template <class T>
bool IsNil(const T& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, std::nullptr_t>) {
    return true;
  } else if constexpr (detail::IsOptional<D>::value) {
    return !v.has_value();
  } else if constexpr (std::is_pointer_v<D> || detail::IsSmartPointer<D>::value || detail::IsFunction<D>::value) {
    return v == nullptr;
  } else if constexpr (detail::IsArray<D>::value) {
    for (const auto& e : v) {
      if (!(e == typename D::value_type{})) return false;
    }
    return true;
  } else if constexpr (std::is_same_v<D, nlohmann::json>) {
    return v.is_null();
  } else if constexpr (std::is_same_v<D, Value>) {
    return v.IsNull();
  } else {
    return false;
  }
}

}  // namespace vantrel::openapi

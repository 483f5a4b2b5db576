// The default text form of values in log messages, and the way several values
// make one message: a blank goes between two adjacent values only where
// neither of them is text ("id" 7 8 -> "id7 8").
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "platform/go_text.h"

namespace vantrel::log {

// One value of a message: its text and whether it was text to begin with.
struct Piece {
  std::string text;
  bool is_text = false;
};

// Types whose values count as text in a message (as a named text type
// does); specialise for text enumerations and the like.
template <class V>
struct IsText : std::is_convertible<const V&, std::string_view> {};

namespace detail {
template <class V>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};
}  // namespace detail

// The value's default text form: texts as they are, numbers in decimal,
// floats in their shortest form, durations as "1m2.5s", anything else through
// its fmt formatter.
template <class V>
Piece ToPiece(const V& v) {
  using D = std::decay_t<V>;
  if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return {std::string(std::string_view(v)), true};
  } else if constexpr (std::is_same_v<D, bool>) {
    return {v ? "true" : "false", false};
  } else if constexpr (std::is_same_v<D, char>) {
    return {std::string(1, v), true};
  } else if constexpr (std::is_integral_v<D>) {
    return {fmt::format("{}", v), false};
  } else if constexpr (std::is_floating_point_v<D>) {
    return {go_text::FormatFloat(static_cast<double>(v)), false};
  } else if constexpr (IsText<D>::value) {
    return {fmt::format("{}", v), true};
  } else if constexpr (detail::IsDuration<D>::value) {
    return {go_text::FormatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(v)), false};
  } else {
    return {fmt::format("{}", v), false};
  }
}

// Joins the pieces into one message by the blank rule above.
std::string Join(const std::vector<Piece>& pieces);

// The message text of the values.
template <class... V>
std::string Sprint(const V&... values) {
  return Join(std::vector<Piece>{ToPiece(values)...});
}

// The value's default text, cut to at most `max` bytes: a longer text keeps
// its first max-3 bytes followed by "..." (max is at least 3). The cut counts
// bytes, not characters.
std::string AbbreviateText(std::string text, size_t max);

template <class V>
std::string AbbreviateString(const V& value, size_t max) {
  return AbbreviateText(ToPiece(value).text, max);
}

}  // namespace vantrel::log

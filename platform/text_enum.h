// The shape of the tool's text enumerations: a distinct type per
// enumeration whose value is a text, compared exactly and case-sensitively.
// Stores may hold texts outside the named values, so any text is
// representable; the named values are constants usable at compile time.
//
//   schema::Validation v = schema::kValidationBroken;
//   if (m.Validation == schema::kValidationTrashed) ...
//   schema::Validation read{text_from_file};
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vantrel {

// A named value of the enumeration tagged `Tag`.
template <class Tag>
struct TextConstant {
  std::string_view text;
  constexpr std::string_view String() const { return text; }
};

template <class Tag>
class TextEnum {
 public:
  using Constant = TextConstant<Tag>;

  TextEnum() = default;  // the empty text
  TextEnum(Constant c) : text_(c.text) {}  // named values convert implicitly
  explicit TextEnum(std::string_view text) : text_(text) {}

  const std::string& String() const { return text_; }
  bool Empty() const { return text_.empty(); }

  friend bool operator==(const TextEnum&, const TextEnum&) = default;
  friend bool operator==(const TextEnum& a, Constant b) { return a.text_ == b.text; }
  friend std::strong_ordering operator<=>(const TextEnum& a, const TextEnum& b) {
    return a.text_ <=> b.text_;
  }

 private:
  std::string text_;
};

}  // namespace vantrel

template <class Tag>
struct std::hash<vantrel::TextEnum<Tag>> {
  size_t operator()(const vantrel::TextEnum<Tag>& v) const noexcept {
    return std::hash<std::string>{}(v.String());
  }
};

template <class Tag>
struct fmt::formatter<vantrel::TextEnum<Tag>> : fmt::formatter<std::string_view> {
  auto format(const vantrel::TextEnum<Tag>& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.String(), ctx);
  }
};

template <class Tag>
struct fmt::formatter<vantrel::TextConstant<Tag>> : fmt::formatter<std::string_view> {
  auto format(vantrel::TextConstant<Tag> v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.text, ctx);
  }
};

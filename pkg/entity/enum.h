// Text enumerations of the entity layer: each enum type is a distinct type
// over its stored text, and its validator accepts exactly the texts of its
// set (case-sensitive, no trimming).
#pragma once

#include <compare>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/error.h"
#include "platform/go_text.h"

namespace vantrel::entity {

// An enumeration value. Tag names the type ("basetime.Type" as kName), its
// package and field for the validator's text, and its value set (kValues).
// The value holds any text: one read from a file is taken as it is stored.
template <class Tag>
struct Enum {
  std::string value;

  const std::string& String() const { return value; }
  auto operator<=>(const Enum&) const = default;
};

// No error when `v` is one of Tag's values; else
// "<package>: invalid enum value for <field> field: %q".
template <class Tag>
Error ValidateEnum(const Enum<Tag>& v) {
  for (std::string_view member : Tag::kValues) {
    if (member == v.value) return {};
  }
  return Error::New(fmt::format("{}: invalid enum value for {} field: {}", Tag::kPackage, Tag::kField,
                                go_text::Quote(v.value)));
}

}  // namespace vantrel::entity

template <class Tag>
struct fmt::formatter<vantrel::entity::Enum<Tag>> : fmt::formatter<std::string_view> {
  auto format(const vantrel::entity::Enum<Tag>& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.value, ctx);
  }
};

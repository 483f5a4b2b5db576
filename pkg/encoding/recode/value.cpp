/*
 * Prints a JSON-like value as Go's fmt package does: its text for %v and its type name for %T.
 * Both functions switch on the stored type tag, so the way a number was stored decides its name as
 * well as its formatting. DefaultText calls itself for the members of lists and tables, so
 * recursion goes as deep as the value is nested.
 */
#include "pkg/encoding/recode/value.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/go_text.h"

namespace vantrel::recode {

std::string DefaultText(const Value& v) {
  switch (v.type()) {
    case Value::value_t::string: return v.get_ref<const std::string&>();
    case Value::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Value::value_t::number_integer: return fmt::format("{}", v.get<int64_t>());
    case Value::value_t::number_unsigned: return fmt::format("{}", v.get<uint64_t>());
    case Value::value_t::number_float: return go_text::FormatFloat(v.get<double>());
    case Value::value_t::array: {
      std::string out = "[";
      for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out += ' ';
        out += DefaultText(v[i]);
      }
      return out + "]";
    }
    case Value::value_t::object: {
      // The object iterates in insertion order, so the entries are sorted by key before printing:
      // b:1 added before a:2 gives "map[a:2 b:1]". Keys and values are only referenced, not
      // copied.
      std::vector<std::pair<std::string_view, const Value*>> entries;
      for (auto it = v.begin(); it != v.end(); ++it) entries.emplace_back(it.key(), &it.value());
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::string out = "map[";
      for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ' ';
        out += entries[i].first;
        out += ':';
        out += DefaultText(*entries[i].second);
      }
      return out + "]";
    }
    // Null lands here, as do the JSON library's binary and discarded kinds.
    default: return "<nil>";
  }
}

std::string TypeName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::string: return "string";
    case Value::value_t::boolean: return "bool";
    case Value::value_t::number_integer: return "int64";
    case Value::value_t::number_unsigned: return "uint64";
    case Value::value_t::number_float: return "float64";
    case Value::value_t::array: return "[]interface {}";
    case Value::value_t::object: return "map[string]interface {}";
    default: return "<nil>";
  }
}

}  // namespace vantrel::recode

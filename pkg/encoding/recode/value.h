// The values the text-table encoder takes: any JSON-like value, whose
// objects are the tables (members kept in the order they were added) and
// whose arrays are the lists.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vantrel::recode {

using Value = nlohmann::ordered_json;

// The value's default text form (%v): texts as they are, numbers in their
// shortest form, "true"/"false", "<nil>" for null, "[a b]" for a list and
// "map[k:v ...]" (keys in byte order) for a table.
std::string DefaultText(const Value& v);

// The value's type name (%T): "string", "int64", "uint64", "float64",
// "bool", "<nil>", "[]interface {}" or "map[string]interface {}".
std::string TypeName(const Value& v);

}  // namespace vantrel::recode

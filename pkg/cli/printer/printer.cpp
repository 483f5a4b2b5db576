#include "pkg/cli/printer/printer.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "pkg/encoding/recode/table.h"
#include "platform/fatal.h"

namespace vantrel::printer {

namespace {

// Puts `value` under `key` in row `row`, adding rows as needed.
void Put(recode::Value& rows, size_t row, const std::string& key, const recode::Value& value) {
  while (rows.size() <= row) rows.push_back(recode::Value::object());
  rows[row][key] = value;
}

}  // namespace

bool IsEmptyContainer(const recode::Value& value) {
  return (value.is_array() || value.is_object()) && value.empty();
}

recode::Value FlattenTable(const recode::Value& table) {
  recode::Value rows = recode::Value::array({recode::Value::object()});
  for (auto it = table.begin(); it != table.end(); ++it) {
    const std::string& key = it.key();
    const recode::Value& v = it.value();
    if (v.is_object()) {
      const recode::Value inner = FlattenTable(v);
      for (size_t i = 0; i < inner.size(); ++i) {
        for (auto e = inner[i].begin(); e != inner[i].end(); ++e) Put(rows, i, key + "." + e.key(), e.value());
      }
    } else if (v.is_array() && std::all_of(v.begin(), v.end(), [](const auto& e) { return e.is_object(); })) {
      for (size_t j = 0; j < v.size(); ++j) {
        for (auto e = v[j].begin(); e != v[j].end(); ++e) Put(rows, j, key + "." + e.key(), e.value());
      }
    } else if (v.is_array()) {
      for (size_t j = 0; j < v.size(); ++j) Put(rows, j, key, v[j]);
    } else {
      Put(rows, 0, key, v);
    }
  }
  return rows;
}

recode::Value FlattenListItems(const recode::Value& list) {
  recode::Value out = recode::Value::array();
  for (const auto& element : list) {
    if (element.is_object()) {
      for (const auto& row : FlattenTable(element)) out.push_back(row);
    } else {
      out.push_back(element);
    }
  }
  return out;
}

void Recode::Print(const recode::Value& value) {
  if (!ShowEmptyContainer && IsEmptyContainer(value)) return;
  recode::Value rows = value.is_object() ? recode::Value::array({value}) : value;
  if (OneLineHeader && rows.is_array()) rows = FlattenListItems(rows);
  auto text = recode::MarshalSorted(rows, Sorters);
  if (!text) Fatal(fmt::format("unexpected value for recode printer: {}", text.error()));
  if (Writer) Writer->Write(*text);  // a failed write is not reported
}

}  // namespace vantrel::printer

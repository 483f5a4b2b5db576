/*
 * Turns a value into columns, lets sorters reorder them and prints them as text. New sends each
 * row through AddEntries, and Marshal then asks the columns for their padded cells line by line.
 * Sorting has to come before Marshal, which prints the columns in their current order.
 */
#include "pkg/encoding/recode/table.h"

#include <algorithm>

namespace vantrel::recode {

Result<Table> Table::New(const Value& value) {
  Table t;
  if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) {
      // The position in the list is the row index, so a key missing from one row leaves a gap and
      // does not move later values up.
      if (Error err = t.AddRow(value[i], i)) return Fail(err);
    }
  } else if (Error err = t.AddRow(value, 0)) {
    return Fail(err);
  }
  return t;
}

Error Table::AddRow(const Value& row, size_t index) {
  if (!row.is_object()) return Errorf("invalid recode row: '{}({})'", DefaultText(row), TypeName(row));
  return AddEntries(cols_, row, index);
}

void Table::Sort(const Sorter& sorter) {
  for (auto& c : cols_) c->Sort(sorter);
  sorter(cols_);
}

std::string Table::Marshal() const {
  size_t header_rows = 0;
  size_t value_rows = 0;
  // The deepest header and the longest column set the number of lines; the other columns fill up
  // with blanks.
  for (const auto& c : cols_) {
    header_rows = std::max(header_rows, c->GetMaxHeaderRowCount());
    value_rows = std::max(value_rows, c->GetMaxValueRowCount());
  }
  std::string out;
  size_t first_header_length = 0;
  for (size_t r = 0; r < header_rows; ++r) {
    const size_t start = out.size();
    for (const auto& c : cols_) {
      std::string cell = c->DisplayHeader(r);
      for (char& ch : cell) {
        // Only ASCII letters change, so the bytes of multi-byte characters stay whole.
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      }
      out += cell;
    }
    // Every cell is padded to its column's width, so the first line already has the full table
    // width for the rule.
    if (r == 0) first_header_length = out.size() - start;
    out += '\n';
  }
  // Without columns there are no header lines, and the result stays empty instead of holding a
  // lone line break.
  if (header_rows > 0) {
    out.append(first_header_length, '-');
    out += '\n';
  }
  for (size_t r = 0; r < value_rows; ++r) {
    for (const auto& c : cols_) out += c->DisplayValue(r);
    out += '\n';
  }
  return out;
}

Result<std::string> MarshalSorted(const Value& value, const std::vector<Sorter>& sorters) {
  auto table = Table::New(value);
  if (!table) return Fail(table.error());
  // Each sorter works on the order left by the one before, so the last one has the strongest say.
  for (const Sorter& s : sorters) table->Sort(s);
  return table->Marshal();
}

}  // namespace vantrel::recode

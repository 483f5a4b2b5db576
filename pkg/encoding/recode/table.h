// Encodes rows (tables from column name to value) as aligned plain text:
// upper-cased header lines, a rule of dashes as long as the first header
// line, then one line per row. Cells are padded with blanks to the width of
// their column; lines keep their trailing blanks.
//
//   auto text = recode::MarshalSorted(rows, {recode::SpecificOrderSorterBuilder({"name", "status"})});
#pragma once

#include <string>
#include <vector>

#include "pkg/encoding/recode/column.h"
#include "pkg/encoding/recode/value.h"
#include "platform/error.h"

namespace vantrel::recode {

// The columns built from a list of rows (or from one row); top-level
// columns come in the order their names are first met.
class Table {
 public:
  // One row per element of a list, the row index being its position;
  // anything else is one row with index 0. The first failing row ends it.
  static Result<Table> New(const Value& value);

  // Every column sorts its nested columns with `sorter`, then `sorter`
  // orders the top-level columns.
  void Sort(const Sorter& sorter);
  // The text; empty for a table without columns.
  std::string Marshal() const;

  const Columns& Cols() const { return cols_; }

 private:
  Error AddRow(const Value& row, size_t index);

  Columns cols_;
};

// Builds the table of `value`, applies each sorter in order and encodes it.
Result<std::string> MarshalSorted(const Value& value, const std::vector<Sorter>& sorters);

}  // namespace vantrel::recode

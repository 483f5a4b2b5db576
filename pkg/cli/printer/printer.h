// Prints values for the console: the text-table printer encodes lists of
// rows as aligned tables and writes them in one piece.
//
//   printer::Recode p;
//   p.Writer = std::make_shared<log::FdWriter>(STDOUT_FILENO);
//   p.Sorters = {recode::SpecificOrderSorterBuilder({"name", "status"})};
//   p.Print(rows);
#pragma once

#include <memory>
#include <vector>

#include "pkg/encoding/recode/column.h"
#include "pkg/encoding/recode/value.h"
#include "pkg/log/logger.h"

namespace vantrel::printer {

class Printer {
 public:
  virtual ~Printer() = default;
  virtual void Print(const recode::Value& value) = 0;
};

class Recode final : public Printer {
 public:
  // Writes the table of `value` (a list of rows, or one row). A value that
  // cannot be encoded stops the process: the tool only prints flat rows.
  void Print(const recode::Value& value) override;

  std::shared_ptr<log::Writer> Writer;
  // Off: an empty list or table prints nothing, not even a header.
  bool ShowEmptyContainer = false;
  // Applied in order.
  std::vector<recode::Sorter> Sorters;
  // On: nested tables become columns with dotted names ("parent.child").
  bool OneLineHeader = false;
};

// Whether the value is an empty list or an empty table.
bool IsEmptyContainer(const recode::Value& value);

// Replaces every table of the list by the rows that FlattenTable makes of
// it; other elements stay.
recode::Value FlattenListItems(const recode::Value& list);

// The rows of a table with nested tables and lists spread out: a nested
// table's rows merge into rows 0, 1, ... under "key.inner"; a list of tables
// puts element j's entries into row j under "key.inner"; another list puts
// element j under "key" in row j; any other value goes under its key in
// row 0.
recode::Value FlattenTable(const recode::Value& table);

}  // namespace vantrel::printer

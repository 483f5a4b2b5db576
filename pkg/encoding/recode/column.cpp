/*
 * Builds a tree of columns from nested values and renders it line by line. NewColumn picks a leaf
 * or a parent by the value's type, and AddEntries spreads a table over the columns by key; a
 * parent uses both for its own children, so nesting can go to any depth. Widths come up from the
 * leaves, and each displayed cell is padded to them, which keeps the lines aligned.
 */
#include "pkg/encoding/recode/column.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace vantrel::recode {

namespace {

// The width for a longest text of `n` bytes: the next multiple of 4 above n.
size_t Padding4(size_t n) { return (n / 4 + 1) * 4; }

// Only ever lengthens: a text already at or over the width comes back uncut.
std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

// The width starts from the header, so Set only has to compare it with the new cell. "name" has 4
// bytes and starts at 8.
ChildColumn::ChildColumn(std::string header, const Value& value, size_t row)
    : header_(std::move(header)), width_(Padding4(header_.size())) {
  Set(value, row);
}

void ChildColumn::Set(const Value& value, size_t row) {
  // Grows the list up to the row and fills skipped rows with empty texts. It never shrinks, so
  // rows may arrive in any order.
  if (values_.size() < row + 1) values_.resize(row + 1);
  values_[row] = DefaultText(value);
  // The width only grows; replacing a long text with a shorter one keeps the old width.
  width_ = std::max(width_, Padding4(values_[row].size()));
}

Error ChildColumn::AddRow(const Value& value, size_t row) {
  // Refused before anything is stored, so a failed call leaves the column as it was.
  if (value.is_object()) {
    return Errorf("invalid recode '{}({})': column '{}' holds plain values, not maps", DefaultText(value),
                  TypeName(value), header_);
  }
  Set(value, row);
  return {};
}

std::string ChildColumn::DisplayHeader(size_t header_row) const {
  return PadRight(header_row == 0 ? header_ : "", width_);
}

std::string ChildColumn::DisplayValue(size_t row) const {
  // Rows past the end show as blanks, which lets a short column stand beside longer ones.
  return PadRight(row < values_.size() ? values_[row] : "", width_);
}

ParentColumn::ParentColumn(std::string header, const Value& table, size_t row) : header_(std::move(header)) {
  // An empty table gives a parent without children, whose width then rests on its header alone.
  for (auto it = table.begin(); it != table.end(); ++it) children_.push_back(NewColumn(it.key(), it.value(), row));
}

Error ParentColumn::AddRow(const Value& value, size_t row) {
  if (!value.is_object()) {
    return Errorf("invalid recode '{}({})': must be map", DefaultText(value), TypeName(value));
  }
  // Keys absent from this row are not touched; their children show blanks for it.
  return AddEntries(children_, value, row);
}

std::string ParentColumn::DisplayHeader(size_t header_row) const {
  if (header_row == 0) return PadRight(header_, GetWidth());
  std::string line;
  for (const auto& child : children_) line += child->DisplayHeader(header_row - 1);
  // The children together can be narrower than the parent's header, and without this padding the
  // columns to the right would shift.
  return PadRight(std::move(line), GetWidth());
}

std::string ParentColumn::DisplayValue(size_t row) const {
  std::string line;
  for (const auto& child : children_) line += child->DisplayValue(row);
  return PadRight(std::move(line), GetWidth());
}

size_t ParentColumn::GetMaxHeaderRowCount() const {
  size_t most = 0;
  for (const auto& child : children_) most = std::max(most, child->GetMaxHeaderRowCount());
  // One line for its own header plus the deepest child: a parent of plain columns needs 2.
  return 1 + most;
}

size_t ParentColumn::GetMaxValueRowCount() const {
  size_t most = 0;
  for (const auto& child : children_) most = std::max(most, child->GetMaxValueRowCount());
  return most;
}

// Worked out afresh on each call, since children can widen or be added later. Children of 4 and 8
// under the header "p" give max(12, 4) = 12.
size_t ParentColumn::GetWidth() const {
  size_t sum = 0;
  for (const auto& child : children_) sum += child->GetWidth();
  return std::max(sum, Padding4(header_.size()));
}

// Goes down first, so one sorter reorders every level of nesting.
void ParentColumn::Sort(const Sorter& sorter) {
  for (auto& child : children_) child->Sort(sorter);
  sorter(children_);
}

std::unique_ptr<Column> NewColumn(std::string header, const Value& value, size_t row) {
  if (value.is_object()) return std::make_unique<ParentColumn>(std::move(header), value, row);
  return std::make_unique<ChildColumn>(std::move(header), value, row);
}

Column* FindColumn(const Columns& columns, const std::string& header) {
  for (const auto& c : columns) {
    if (c->GetHeader() == header) return c.get();
  }
  return nullptr;
}

// A failure leaves the entries before it in place, so after an error the columns may hold part of
// the row.
Error AddEntries(Columns& columns, const Value& table, size_t row) {
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (Column* c = FindColumn(columns, it.key())) {
      if (Error err = c->AddRow(it.value(), row)) return err;
    } else {
      columns.push_back(NewColumn(it.key(), it.value(), row));
    }
  }
  return {};
}

}  // namespace vantrel::recode

// The columns of a text table: a column of plain values, or a column for a
// nested table whose entries become sub-columns. Each column knows its width
// (a multiple of 4, at least one blank after its longest text), how many
// header and value lines it fills, and how to show each of them padded to
// its width.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pkg/encoding/recode/value.h"
#include "platform/error.h"

namespace vantrel::recode {

class Column;
using Columns = std::vector<std::unique_ptr<Column>>;

// Reorders a list of columns in place.
using Sorter = std::function<void(Columns&)>;

class Column {
 public:
  virtual ~Column() = default;
  // Sets the cell of row `row` from `value`.
  virtual Error AddRow(const Value& value, size_t row) = 0;
  virtual std::string DisplayHeader(size_t header_row) const = 0;
  virtual std::string DisplayValue(size_t row) const = 0;
  virtual const std::string& GetHeader() const = 0;
  virtual size_t GetMaxHeaderRowCount() const = 0;
  virtual size_t GetMaxValueRowCount() const = 0;
  virtual size_t GetWidth() const = 0;
  // Sorts what the column holds (a nested table's sub-columns).
  virtual void Sort(const Sorter& sorter) = 0;
};

// A column of plain values, one text per row; rows it has not seen are
// empty texts.
class ChildColumn final : public Column {
 public:
  ChildColumn(std::string header, const Value& value, size_t row);

  Error AddRow(const Value& value, size_t row) override;
  std::string DisplayHeader(size_t header_row) const override;
  std::string DisplayValue(size_t row) const override;
  const std::string& GetHeader() const override { return header_; }
  size_t GetMaxHeaderRowCount() const override { return 1; }
  size_t GetMaxValueRowCount() const override { return values_.size(); }
  size_t GetWidth() const override { return width_; }
  void Sort(const Sorter&) override {}

  const std::vector<std::string>& Values() const { return values_; }

 private:
  void Set(const Value& value, size_t row);

  std::string header_;
  std::vector<std::string> values_;
  size_t width_ = 0;  // follows every change of header_ and values_
};

// A column for a nested table: one child per key of the nested tables. Its
// own header takes the first header line; its children's headers follow.
class ParentColumn final : public Column {
 public:
  ParentColumn(std::string header, const Value& table, size_t row);

  Error AddRow(const Value& value, size_t row) override;
  std::string DisplayHeader(size_t header_row) const override;
  std::string DisplayValue(size_t row) const override;
  const std::string& GetHeader() const override { return header_; }
  size_t GetMaxHeaderRowCount() const override;
  size_t GetMaxValueRowCount() const override;
  size_t GetWidth() const override;
  void Sort(const Sorter& sorter) override;

  const Columns& Children() const { return children_; }

 private:
  std::string header_;
  Columns children_;
};

// A parent column for a table value, else a child column; either holds
// `value` in row `row`.
std::unique_ptr<Column> NewColumn(std::string header, const Value& value, size_t row);

// The column of `columns` whose header is `header`, or null.
Column* FindColumn(const Columns& columns, const std::string& header);

// Adds every entry of `table` in row `row` to the column named by its key,
// appending new columns for new keys. The first failure ends it.
Error AddEntries(Columns& columns, const Value& table, size_t row);

}  // namespace vantrel::recode

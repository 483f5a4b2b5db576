/*
 * Checks widths, padding and errors of single columns, first for plain columns and then for
 * parents. The expected texts spell out their trailing blanks, because padding is part of the
 * result.
 */
#include "pkg/encoding/recode/column.h"

#include <string>

#include <gtest/gtest.h>

namespace vantrel::recode {
namespace {

// The width is (n / 4 + 1) * 4 for the longer of header and value. Three bytes fit in 4, but four
// bytes need 8, since at least one blank must follow the text.
TEST(RecodeColumnTest, ChildWidthIsNextMultipleOfFour) {
  struct Case {
    std::string header;
    std::string value;
    size_t width;
  };
  const Case cases[] = {
      {"a", "x", 4}, {"a", "abc", 4}, {"a", "abcd", 8}, {"bbbbb", "y", 8}, {"id", "1234567", 8}, {"", "", 4},
      {"a", "µs", 4},  // bytes, not characters: 3
      {"a", "µµ", 8},
  };
  for (const Case& c : cases) {
    ChildColumn col(c.header, Value(c.value), 0);
    EXPECT_EQ(col.GetWidth(), c.width) << c.header << "/" << c.value;
  }
}

TEST(RecodeColumnTest, ChildCellsArePaddedAndGapsEmpty) {
  // The first value goes to row 1, so row 0 exists only as an empty gap.
  ChildColumn col("name", Value("x"), 1);
  EXPECT_EQ(col.Values(), (std::vector<std::string>{"", "x"}));
  ASSERT_FALSE(col.AddRow(Value(42), 3));
  EXPECT_EQ(col.Values(), (std::vector<std::string>{"", "x", "", "42"}));
  EXPECT_EQ(col.GetMaxValueRowCount(), 4u);
  EXPECT_EQ(col.DisplayHeader(0), "name    ");
  // A plain column has one header line; further ones are blank, which is what it shows next to a
  // nested table.
  EXPECT_EQ(col.DisplayHeader(1), "        ");
  EXPECT_EQ(col.DisplayValue(0), "        ");
  EXPECT_EQ(col.DisplayValue(3), "42      ");
  // Row 9 was never set and still gives a full-width blank cell.
  EXPECT_EQ(col.DisplayValue(9), "        ");
  // A longer value widens every cell.
  ASSERT_FALSE(col.AddRow(Value("a longer one"), 4));
  // 12 bytes need the next multiple above them, 16, and row 1, stored earlier, is shown at the new
  // width too.
  EXPECT_EQ(col.GetWidth(), 16u);
  EXPECT_EQ(col.DisplayValue(1), "x               ");

  // The message carries the refused value, its type and the column's header.
  Error err = col.AddRow(Value::object({{"k", "v"}}), 5);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "invalid recode 'map[k:v](map[string]interface {})': column 'name' holds plain values, not maps");
}

TEST(RecodeColumnTest, ParentSizesAndDisplay) {
  // "x" with "1" takes 4, and "yy" with "22222" takes 8.
  auto col = NewColumn("p", Value::object({{"x", "1"}, {"yy", "22222"}}), 0);
  auto* parent = dynamic_cast<ParentColumn*>(col.get());
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(parent->Children().size(), 2u);
  EXPECT_EQ(parent->GetWidth(), 12u);  // 4 + 8
  EXPECT_EQ(parent->GetMaxHeaderRowCount(), 2u);
  EXPECT_EQ(parent->DisplayHeader(0), "p           ");
  EXPECT_EQ(parent->DisplayHeader(1), "x   yy      ");
  EXPECT_EQ(parent->DisplayValue(0), "1   22222   ");

  // A new key in a later row becomes a new child; a missing key leaves a gap.
  ASSERT_FALSE(parent->AddRow(Value::object({{"z", "3"}}), 1));
  EXPECT_EQ(parent->GetMaxValueRowCount(), 2u);
  EXPECT_EQ(parent->GetWidth(), 16u);
  // The first 12 blanks are the cells of x and yy, which have no entry in row 1.
  EXPECT_EQ(parent->DisplayValue(1), "            3   ");

  Error err = parent->AddRow(Value("flat"), 2);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "invalid recode 'flat(string)': must be map");

  // The parent's header is wider than its children: every line keeps the
  // parent's width, so the columns after it stay aligned.
  ParentColumn wide("a_long_parent_name", Value::object({{"k", "v"}}), 0);
  // The header has 18 bytes, so the width is 20, while the only child takes 4.
  EXPECT_EQ(wide.GetWidth(), 20u);
  EXPECT_EQ(wide.DisplayHeader(1), "k                   ");
  EXPECT_EQ(wide.DisplayValue(0), "v                   ");
  EXPECT_EQ(wide.DisplayHeader(2), std::string(20, ' '));

  ParentColumn empty("e", Value::object(), 0);
  // No children: one line for its own header, no value lines, and a width of 4 from "e".
  EXPECT_EQ(empty.GetMaxHeaderRowCount(), 1u);
  EXPECT_EQ(empty.GetMaxValueRowCount(), 0u);
  EXPECT_EQ(empty.GetWidth(), 4u);
}

}  // namespace
}  // namespace vantrel::recode

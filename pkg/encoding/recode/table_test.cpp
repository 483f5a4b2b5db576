/*
 * Checks the encoded text as a whole, from values to finished lines, through MarshalSorted. The
 * expected tables are written out in full, so a change in width, padding or header case shows up
 * as a difference in the text.
 */
#include "pkg/encoding/recode/table.h"

#include <string>

#include <gtest/gtest.h>

#include "pkg/encoding/recode/sorter.h"

namespace vantrel::recode {
namespace {

// On failure the error text is added to the test's output and an empty text comes back, so the
// caller's comparison still runs.
std::string Encode(const Value& v, const std::vector<Sorter>& sorters = {}) {
  auto text = MarshalSorted(v, sorters);
  EXPECT_TRUE(text.has_value()) << text.error().Message();
  return text.value_or("");
}

TEST(RecodeTableTest, OneRowLayout) {
  // The columns take 4 and 8, so the rule has 12 dashes.
  EXPECT_EQ(Encode(Value::object({{"a", "x"}, {"bbbbb", "y"}})),
            "A   BBBBB   \n"
            "------------\n"
            "x   y       \n");
  // A list of that row gives the same text.
  EXPECT_EQ(Encode(Value::array({Value::object({{"a", "x"}, {"bbbbb", "y"}})})),
            "A   BBBBB   \n"
            "------------\n"
            "x   y       \n");
}

TEST(RecodeTableTest, MissingAndLateKeys) {
  const Value rows = Value::array({
      Value::object({{"id", "1"}, {"name", "first"}}),
      Value::object({{"id", "2"}}),
      Value::object({{"id", "3"}, {"name", "third"}, {"note", "late"}}),
  });
  // "note" first appears in the third row, yet its column covers all rows, with blanks in the
  // first two. Widths of 4, 8 and 8 give 20 dashes.
  EXPECT_EQ(Encode(rows),
            "ID  NAME    NOTE    \n"
            "--------------------\n"
            "1   first           \n"
            "2                   \n"
            "3   third   late    \n");
}

TEST(RecodeTableTest, NestedTableHasTwoHeaderLines) {
  const Value rows = Value::array({
      Value::object({{"id", "1"}, {"size", Value::object({{"held", 10}, {"sent", 2500000.0}})}}),
      Value::object({{"id", "2"}, {"size", Value::object({{"held", 7}})}}),
  });
  // "size" is as wide as its children, 8 + 8. "held" needs 8 for its own 4-byte header, and "sent"
  // needs 8 for the 7 bytes of 2.5e+06. "id" has a single header line and is blank on the second.
  EXPECT_EQ(Encode(rows),
            "ID  SIZE            \n"
            "    HELD    SENT    \n"
            "--------------------\n"
            "1   10      2.5e+06 \n"
            "2   7               \n");
}

TEST(RecodeTableTest, EmptyInputsEncodeToNothing) {
  EXPECT_EQ(Encode(Value::array()), "");
  EXPECT_EQ(Encode(Value::object()), "");
  // Rows without entries create no columns, and without columns nothing is printed, not even a
  // line per row.
  EXPECT_EQ(Encode(Value::array({Value::object(), Value::object()})), "");
}

TEST(RecodeTableTest, Errors) {
  struct Case {
    Value v;
    std::string error;
  };
  // The first three cases fail on a row that is not a table. The last two fail inside a column
  // whose kind was fixed by the first row, once from nested to plain and once from plain to
  // nested.
  const Case cases[] = {
      {Value("x"), "invalid recode row: 'x(string)'"},
      {Value::array({Value::object({{"a", "1"}}), Value(3)}), "invalid recode row: '3(int64)'"},
      {Value::array({Value::array({1, 2})}), "invalid recode row: '[1 2]([]interface {})'"},
      {Value::array({Value::object({{"a", Value::object({{"b", 1}})}}), Value::object({{"a", "flat"}})}),
       "invalid recode 'flat(string)': must be map"},
      {Value::array({Value::object({{"a", "flat"}}), Value::object({{"a", Value::object({{"b", 1}})}})}),
       "invalid recode 'map[b:1](map[string]interface {})': column 'a' holds plain values, not maps"},
  };
  for (const Case& c : cases) {
    auto text = MarshalSorted(c.v, {});
    ASSERT_FALSE(text.has_value()) << c.error;
    EXPECT_EQ(text.error().Message(), c.error);
  }
}

TEST(RecodeTableTest, SortersApplyInOrderAndToNestedColumns) {
  const Value row = Value::object({{"b", "1"}, {"a", Value::object({{"y", "2"}, {"x", "3"}})}, {"c", "4"}});
  // The first sorter gives a, b, c on top and x, y inside a. The second moves c to the front and
  // finds no listed name inside a, so x stays before y.
  EXPECT_EQ(Encode(row, {SpecificOrderSorterBuilder({"a", "x"}), SpecificOrderSorterBuilder({"c"})}),
            "C   A       B   \n"
            "    X   Y       \n"
            "----------------\n"
            "4   3   2   1   \n");
}

}  // namespace
}  // namespace vantrel::recode

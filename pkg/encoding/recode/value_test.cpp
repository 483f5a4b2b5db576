/*
 * Runs DefaultText and TypeName over one table of values, each row giving the value, its expected
 * text and its expected type name.
 */
#include "pkg/encoding/recode/value.h"

#include <string>

#include <gtest/gtest.h>

namespace vantrel::recode {
namespace {

TEST(RecodeValueTest, DefaultTextAndTypeName) {
  struct Case {
    Value v;
    std::string text;
    std::string type;
  };
  // The C++ type of the literal picks the stored number kind: -7 is kept as signed and 7u as
  // unsigned, hence int64 and uint64.
  const Case cases[] = {
      {Value("text"), "text", "string"},
      {Value(-7), "-7", "int64"},
      {Value(7u), "7", "uint64"},
      {Value(2500000.0), "2.5e+06", "float64"},
      {Value(true), "true", "bool"},
      {Value(nullptr), "<nil>", "<nil>"},
      {Value::array({1, "a", Value::array({2})}), "[1 a [2]]", "[]interface {}"},
      // Keys in byte order, as the default form of a map shows them.
      {Value::object({{"b", 1}, {"a", Value::object({{"z", "x"}})}}), "map[a:map[z:x] b:1]",
       "map[string]interface {}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultText(c.v), c.text);
    EXPECT_EQ(TypeName(c.v), c.type);
  }
}

}  // namespace
}  // namespace vantrel::recode

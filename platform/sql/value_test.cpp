/*
 * Pins the exact text FormatArgs and FormatArg give for arguments of several types, including
 * null, raw bytes, large floats and empty values.
 */
#include "platform/sql/value.h"

#include <gtest/gtest.h>

namespace vantrel::sqlrt {
namespace {

TEST(ValueTest, FormatArgsPrintsGoDefaultForms) {
  const Uuid u = *Uuid::Parse("3F1C9A7E-2B4D-4E6F-8A0B-1C2D3E4F5A6B");
  EXPECT_EQ(FormatArgs({int64_t{1}, std::string("abc"), true, std::monostate{}, Bytes("\x01\x02\x03"), u}),
            "[1 abc true <nil> [1 2 3] 3f1c9a7e-2b4d-4e6f-8a0b-1c2d3e4f5a6b]");
  // The empty string prints nothing, so only its separating space shows before the last bracket.
  EXPECT_EQ(FormatArgs({false, uint64_t{18446744073709551615u}, int64_t{-5}, 2500000.0, 0.5, Bytes(), std::string()}),
            "[false 18446744073709551615 -5 2.5e+06 0.5 [] ]");
  EXPECT_EQ(FormatArgs({}), "[]");
  EXPECT_EQ(FormatArg(Bytes("\xff", 1)), "[255]");
}

}  // namespace
}  // namespace vantrel::sqlrt

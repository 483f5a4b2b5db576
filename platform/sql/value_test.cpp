/*
 * Checks the text form of bound arguments, and that long lists are cut into bounded pieces without
 * losing, repeating or reordering a value.
 */
#include "platform/sql/value.h"

#include <gtest/gtest.h>

namespace vantrel::sqlrt {
namespace {

TEST(ValueTest, FormatArgsPrintsGoDefaultForms) {
  // Parsed from upper case, so the expected text also shows that printing gives lower case.
  const Uuid u = *Uuid::Parse("3F1C9A7E-2B4D-4E6F-8A0B-1C2D3E4F5A6B");
  EXPECT_EQ(FormatArgs({int64_t{1}, std::string("abc"), true, std::monostate{}, Bytes("\x01\x02\x03"), u}),
            "[1 abc true <nil> [1 2 3] 3f1c9a7e-2b4d-4e6f-8a0b-1c2d3e4f5a6b]");
  // An empty Bytes prints as [] while an empty text prints as nothing, which leaves the blank
  // before the closing bracket.
  EXPECT_EQ(FormatArgs({false, uint64_t{18446744073709551615u}, int64_t{-5}, 2500000.0, 0.5, Bytes(), std::string()}),
            "[false 18446744073709551615 -5 2.5e+06 0.5 [] ]");
  EXPECT_EQ(FormatArgs({}), "[]");
  // Bytes print as unsigned numbers, so 0xff gives 255 and not -1.
  EXPECT_EQ(FormatArg(Bytes("\xff", 1)), "[255]");
}

TEST(ValueTest, ForEachInListCutsPiecesOfTheLimitInOrderAndStopsAtAnError) {
  // size -> the sizes of the pieces
  const std::vector<std::pair<size_t, std::vector<size_t>>> cases = {
      {0, {}},
      {1, {1}},
      {kMaxInList, {kMaxInList}},
      {kMaxInList + 1, {kMaxInList, 1}},
      {2 * kMaxInList + 5, {kMaxInList, kMaxInList, 5}},
  };
  for (const auto& [size, want] : cases) {
    std::vector<uint64_t> ids(size);
    for (size_t i = 0; i < size; ++i) ids[i] = i;
    std::vector<size_t> sizes;
    uint64_t next = 0;
    bool in_order = true;
    EXPECT_FALSE(ForEachInList(ids, [&](std::vector<uint64_t> piece) {
      sizes.push_back(piece.size());
      // next runs on across pieces, so a gap, repeat or swap at a cut is noticed too.
      for (uint64_t id : piece) in_order = in_order && id == next++;
      return Error();
    }));
    EXPECT_EQ(sizes, want) << size;
    EXPECT_TRUE(in_order) << size;
  }

  const Error stop = Error::New("stop");
  int calls = 0;
  // 64001 values would make three pieces; one call shows that the first error ends the loop.
  EXPECT_TRUE(Is(ForEachInList(std::vector<Arg>(2 * kMaxInList + 1),
                               [&](std::vector<Arg>) {
                                 ++calls;
                                 return stop;
                               }),
                 stop));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vantrel::sqlrt

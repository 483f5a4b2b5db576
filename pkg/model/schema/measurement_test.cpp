#include "pkg/model/schema/measurement.h"

#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::schema {
namespace {

using ::testing::HasSubstr;

schema::BaseTime Base(int64_t id, BaseTimeType type) {
  schema::BaseTime b;
  b.ID = id;
  b.BaseTimeType = type;
  return b;
}

// Leaving out the count makes it absent, which the sums take as 0.
Sequence Seq(UploadMethod method, std::optional<uint64_t> size,
             std::optional<uint64_t> count = std::nullopt) {
  Sequence s;
  s.UploadMethod = method;
  s.TotalChunkSize = size;
  s.TotalChunkCount = count;
  return s;
}

TEST(MeasurementTest, BaseTimeIsFirstOfOwnTypeInListOrder) {
  Measurement m;
  m.BaseTimeType = kBaseTimeTypeNtp;
  m.BaseTimes = {Base(1, kBaseTimeTypeGps), Base(2, kBaseTimeTypeNtp), Base(3, kBaseTimeTypeNtp)};
  // The const view selects the const overload; the call further down uses the one that allows
  // changes.
  const schema::BaseTime* b = std::as_const(m).BaseTime();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ID, 2);
  // The result designates the record's own entry.
  EXPECT_EQ(b, &m.BaseTimes[1]);
  m.BaseTime()->Uploaded = true;
  EXPECT_TRUE(m.BaseTimes[1].Uploaded);
}

TEST(MeasurementTest, BaseTimeAbsent) {
  Measurement m;
  m.BaseTimeType = kBaseTimeTypeManual;
  EXPECT_EQ(m.BaseTime(), nullptr);  // empty list
  m.BaseTimes = {Base(1, kBaseTimeTypeGps), Base(2, kBaseTimeTypeEdgeRtc)};
  EXPECT_EQ(m.BaseTime(), nullptr);
  // Types compare case-sensitively.
  m.BaseTimeType = BaseTimeType("gps");
  EXPECT_EQ(m.BaseTime(), nullptr);
}

TEST(MeasurementTest, DataSizeAndChunkCount) {
  Measurement m;
  EXPECT_EQ(m.DataSize()->total, 0);
  EXPECT_EQ(m.ChunkCount(), 0);

  m.Sequences = {Seq(kUploadMethodAuto, 100, 4), Seq(kUploadMethodHold, 20, 1),
                 Seq(kUploadMethodExport, std::nullopt, std::nullopt)};
  MeasurementDataSize s = m.DataSize().value();
  EXPECT_EQ(s.total, 120);
  EXPECT_EQ(s.held, 20);
  EXPECT_EQ(s.pending_export, 0);
  EXPECT_EQ(m.ChunkCount(), 5);

  m.Sequences.push_back(Seq(kUploadMethodExport, 7));
  m.Sequences.push_back(Seq(UploadMethod("hold"), 3));  // not "Hold"
  s = m.DataSize().value();
  EXPECT_EQ(s.total, 130);
  EXPECT_EQ(s.held, 20);
  EXPECT_EQ(s.pending_export, 7);
}

// Totals past the signed range (a stored negative total reads as one) and
// sums that leave it are errors, never a wrapped, negative size.
TEST(MeasurementTest, TotalsOutOfRangeAreErrors) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  struct Case {
    std::string name;
    std::vector<Sequence> sequences;
    std::string size_error;   // of DataSize, "" for none
    std::string count_error;  // of ChunkCount
  };
  const std::vector<Case> cases = {
      {"the largest totals", {Seq(kUploadMethodHold, kMax, kMax)}, "", ""},
      {"a stored -100",
       {Seq(kUploadMethodHold, static_cast<uint64_t>(-100), 1)},
       ": total_chunk_size 18446744073709551516 is out of range",
       ""},
      {"sums past 2^63",
       {Seq(kUploadMethodHold, 6'000'000'000'000'000'000u, kMax),
        Seq(kUploadMethodHold, 6'000'000'000'000'000'000u, 1)},
       "the sum of total_chunk_size over its sequences is out of range",
       "the sum of total_chunk_count over its sequences is out of range"},
      {"a count past the range",
       {Seq(kUploadMethodAuto, 1, kMax + 1)},
       "",
       ": total_chunk_count 9223372036854775808 is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Measurement m;
    m.Sequences = c.sequences;
    Result<MeasurementDataSize> size = m.DataSize();
    Result<int64_t> count = m.ChunkCount();
    EXPECT_EQ(size.has_value(), c.size_error.empty());
    EXPECT_EQ(count.has_value(), c.count_error.empty());
    if (!size) {
      EXPECT_THAT(size.error().Message(), HasSubstr(c.size_error));
    }
    if (!count) {
      EXPECT_THAT(count.error().Message(), HasSubstr(c.count_error));
    }
  }
}

}  // namespace
}  // namespace vantrel::schema

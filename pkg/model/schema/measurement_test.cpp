/*
 * Exercises the lookup of a measurement's own base time and the totals over its sequences. Two
 * small builders make records with only the fields that matter here. The totals test extends one
 * measurement step by step, so its later sums build on the earlier ones.
 */
#include "pkg/model/schema/measurement.h"

#include <gtest/gtest.h>

namespace vantrel::schema {
namespace {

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
  EXPECT_EQ(m.DataSize().total, 0);
  EXPECT_EQ(m.ChunkCount(), 0);

  m.Sequences = {Seq(kUploadMethodAuto, 100, 4), Seq(kUploadMethodHold, 20, 1),
                 Seq(kUploadMethodExport, std::nullopt, std::nullopt)};
  // The totals are 100 + 20 + 0 = 120 bytes and 4 + 1 + 0 = 5 chunks; the absent export size adds
  // nothing.
  MeasurementDataSize s = m.DataSize();
  EXPECT_EQ(s.total, 120);
  EXPECT_EQ(s.held, 20);
  EXPECT_EQ(s.pending_export, 0);
  EXPECT_EQ(m.ChunkCount(), 5);

  m.Sequences.push_back(Seq(kUploadMethodExport, 7));
  m.Sequences.push_back(Seq(UploadMethod("hold"), 3));  // not "Hold"
  // The two additions raise the total to 120 + 7 + 3 = 130, but "hold" differs in case, so held
  // stays 20.
  s = m.DataSize();
  EXPECT_EQ(s.total, 130);
  EXPECT_EQ(s.held, 20);
  EXPECT_EQ(s.pending_export, 7);
}

}  // namespace
}  // namespace vantrel::schema

#include "bench/request_timeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vantrel::bench {
namespace {

using std::chrono::milliseconds;
using Op = Operation;

const SteadyClock::time_point kT0{};

TimedRequest At(Op op, int start_ms, int end_ms) {
  return TimedRequest{.op = op, .started = kT0 + milliseconds(start_ms), .ended = kT0 + milliseconds(end_ms)};
}

TEST(RequestTimelineTest, OperationsFromMethodAndPath) {
  const struct {
    const char* method;
    const char* path;
    Op want;
  } cases[] = {
      {"GET", "/api/v1/version", Op::kVersion},
      {"GET", "/api/auth/users/me", Op::kIdentity},
      {"GET", "/api/auth/edges/me", Op::kIdentity},
      {"POST", "/api/v1/projects/p/measurements", Op::kOther},
      {"POST", "/api/v1/projects/p/measurements/m", Op::kCreateMeasurement},
      {"GET", "/api/v1/projects/p/measurements/m", Op::kGetMeasurement},
      {"PUT", "/api/v1/projects/p/measurements/m", Op::kReplaceMeasurement},
      {"POST", "/api/v1/projects/p/measurements/m/basetimes", Op::kBaseTime},
      {"POST", "/api/v1/projects/p/measurements/m/end", Op::kEndMeasurement},
      {"POST", "/api/v1/projects/p/measurements/m/complete", Op::kCompleteMeasurement},
      {"GET", "/api/v1/projects/p/measurements/m/sequences", Op::kSequenceListing},
      {"PUT", "/api/v1/projects/p/measurements/m/sequences/s", Op::kSequenceRegistration},
      {"POST", "/api/v1/projects/p/measurements/stream_upload", Op::kStreamUpload},
      {"POST", "/api/v1/projects/p/measurements/sequences/chunks", Op::kChunkUpload},
      {"GET", "/api/v1/projects/p/trashed_measurements", Op::kTrashedListing},
      {"GET", "/api/v2/version", Op::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(OperationOf(c.method, c.path), c.want) << c.method << " " << c.path;
}

// Two databases as the server sees them: each opens with two version
// inquiries around its client's identity request; the first has a second
// cycle (a new pool's version inquiry), the second ends with the process.
TEST(RequestTimelineTest, SplitsDatabasesAndTheirGaps) {
  std::vector<TimedRequest> rs = {
      // database 1
      At(Op::kVersion, 0, 10),
      At(Op::kVersion, 5, 15),
      At(Op::kCreateMeasurement, 12, 20),  // the pool may begin before the identity request
      At(Op::kIdentity, 18, 25),
      At(Op::kSequenceListing, 1025, 1030),  // a wait of 1000 ms before it
      At(Op::kStreamUpload, 1040, 1100),     // 10 ms of rest before it
      At(Op::kStreamUpload, 1050, 1120),     // overlaps the one before
      At(Op::kVersion, 4120, 4125),          // a new cycle after a pause of 3000 ms
      At(Op::kSequenceListing, 4625, 4630),
      // database 2, 1370 ms after database 1's last request
      At(Op::kVersion, 6000, 6010),
      At(Op::kIdentity, 6010, 6020),
      At(Op::kVersion, 6012, 6018),
      At(Op::kSequenceListing, 7020, 7040),
  };
  // Out of order, as the server's log may hold them.
  std::swap(rs[2], rs[5]);
  const std::vector<DatabaseSplit> dbs = SplitByDatabase(rs, kT0 + milliseconds(8040));
  ASSERT_EQ(dbs.size(), 2u);

  const DatabaseSplit& a = dbs[0];
  EXPECT_DOUBLE_EQ(a.total, 6.0);
  EXPECT_DOUBLE_EQ(a.requests, 0.025 + 0.005 + 0.080 + 0.005 + 0.005);
  EXPECT_DOUBLE_EQ(a.listing_waits, 1.0 + 0.5);
  EXPECT_EQ(a.listings, 2u);
  EXPECT_DOUBLE_EQ(a.cycle_pauses, 3.0);
  EXPECT_EQ(a.pauses, 1u);
  EXPECT_DOUBLE_EQ(a.rest, 0.010);
  EXPECT_DOUBLE_EQ(a.after_last, 1.370);
  EXPECT_EQ(a.operations.at(Op::kVersion), 3u);
  EXPECT_EQ(a.operations.at(Op::kStreamUpload), 2u);

  const DatabaseSplit& b = dbs[1];
  EXPECT_DOUBLE_EQ(b.total, 2.040);
  EXPECT_DOUBLE_EQ(b.requests, 0.020 + 0.020);
  EXPECT_DOUBLE_EQ(b.listing_waits, 1.0);
  EXPECT_EQ(b.pauses, 0u);  // the inquiry after the identity request is the opening's
  EXPECT_DOUBLE_EQ(b.after_last, 1.0);

  for (const DatabaseSplit& d : dbs) {
    EXPECT_NEAR(d.requests + d.listing_waits + d.cycle_pauses + d.after_last + d.rest, d.total, 1e-9);
  }
}

TEST(RequestTimelineTest, NoRequestsNoDatabases) { EXPECT_TRUE(SplitByDatabase({}, kT0).empty()); }

}  // namespace
}  // namespace vantrel::bench

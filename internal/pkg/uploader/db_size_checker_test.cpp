// The size check and its monitor on real JSON-file stores.
#include "internal/pkg/uploader/db_size_checker.h"

#include <chrono>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/pkg/uploader/engine_test_fixtures.h"
#include "internal/pkg/uploader/vacuumer.h"
#include "pkg/db/jsondb/database.h"
#include "pkg/log/log.h"
#include "tests/support/export_tree.h"
#include "tests/support/temp_dir.h"

namespace vantrel::uploader {
namespace {

using test::LevelGuard;
using namespace std::chrono_literals;
using testing::HasSubstr;

// Gives each test a real store holding one 4000-character chunk, and its measured size, so that a
// capacity can be set exactly at the boundary.
class UploaderDBSizeCheckerTest : public testing::Test {
 protected:
  void SetUp() override {
    auto db = test::OpenJsonStore(test::WriteJsonStore(
        tmp_ / "store", test::OneMeasurement({test::SequenceDir(Uuid::New(), {{1, std::string(4000, 'x')}})})));
    auto size = db->Size();
    ASSERT_TRUE(size.has_value());
    size_ = *size;
    ASSERT_GE(size_, 4000);
    vacuumer_.DB = db;
  }

  test::TempDir tmp_;
  Vacuumer vacuumer_;
  int64_t size_ = 0;
};

TEST_F(UploaderDBSizeCheckerTest, TooLargeOnlyWithTheLimitOnAndAboveTheCapacity) {
  LevelGuard debug(log::LogLevel::Debug);
  struct Case {
    bool limit;
    int64_t capacity;
    bool too_large;
  };
  // With the limit off, even capacity 0 is not exceeded. A capacity equal to the size still
  // passes, and one byte less gives the excess=1 expected in the log line.
  const Case cases[] = {
      {false, 0, false},
      {true, size_, false},
      {true, size_ - 1, true},
  };
  for (const Case& c : cases) {
    auto checker = vacuumer_.NewDBSizeChecker(c.limit, c.capacity);
    // Only Check runs while stdout is captured, so an empty string below means that Check itself
    // logged nothing.
    testing::internal::CaptureStdout();
    auto got = checker->Check(Context::Background());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, c.too_large) << c.limit << " " << c.capacity;
    if (c.too_large) {
      EXPECT_THAT(out, HasSubstr(fmt::format(": uploader vacuum check: size={} capacity={} excess=1\n", size_,
                                             size_ - 1)));
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(UploaderDBSizeCheckerTest, MonitorAsksOnceWhenTooLargeThenCloses) {
  LevelGuard quiet(log::LogLevel::Warn);
  // Capacity 10 is far below the store's 4000 or more bytes, so the very first check makes the
  // request.
  auto checker = vacuumer_.NewDBSizeChecker(true, 10);
  // Set before StartMonitor, because the monitor thread reads it without a lock.
  checker->CheckInterval = 10ms;
  auto requests = checker->StartMonitor(Context::Background());
  auto [ctx, cancel] = WithTimeout(Context::Background(), 2s);
  EXPECT_TRUE(requests->Recv(ctx).has_value());
  // The monitor leaves its loop after one request and closes the queue, so this receive fails
  // instead of waiting for a second one.
  auto next = requests->Recv(ctx);
  ASSERT_FALSE(next.has_value());
  EXPECT_TRUE(Is(next.error(), kErrChannelClosed)) << next.error().Message();
}

TEST_F(UploaderDBSizeCheckerTest, MonitorWithTheLimitOffNeverAsksAndClosesWithItsContext) {
  LevelGuard quiet(log::LogLevel::Warn);
  auto checker = vacuumer_.NewDBSizeChecker(false, 0);
  checker->CheckInterval = 5ms;
  auto [cycle, end_cycle] = WithCancel(Context::Background());
  auto requests = checker->StartMonitor(cycle);
  // 100 ms leaves room for many 5 ms periods. Running into the deadline, rather than finding the
  // queue closed, shows that the monitor was still going and had asked for nothing.
  auto [wait, stop_wait] = WithTimeout(Context::Background(), 100ms);
  auto got = requests->Recv(wait);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(Is(got.error(), kErrDeadlineExceeded)) << got.error().Message();

  // The monitor's context derives from this one, so its sleep ends and it closes the queue. The 2
  // s bound keeps a stuck monitor from hanging the test.
  end_cycle();
  auto [bounded, stop_bounded] = WithTimeout(Context::Background(), 2s);
  got = requests->Recv(bounded);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(Is(got.error(), kErrChannelClosed)) << got.error().Message();
}

TEST_F(UploaderDBSizeCheckerTest, FailedChecksAreLoggedAndTheMonitorGoesOn) {
  LevelGuard warn(log::LogLevel::Warn);
  auto broken = std::make_shared<jsondb::Database>();
  broken->DBPath = tmp_ / "not-a-dir";
  test::WriteTextFile(broken->DBPath, "x");  // a file where the store's directory should be
  // The limit must be on, or Check would return before it asks the store for its size.
  DBSizeChecker checker(broken, true, 0);
  checker.CheckInterval = 5ms;
  testing::internal::CaptureStdout();
  {
    // Long enough for several checks also on a loaded machine under a sanitizer.
    auto [cycle, end_cycle] = WithTimeout(Context::Background(), 400ms);
    auto requests = checker.StartMonitor(cycle);
    auto [bounded, stop_bounded] = WithTimeout(Context::Background(), 2s);
    // Blocks until the cycle's 400 ms are over and the monitor has left its loop, so its warnings
    // are all written before the capture is read.
    auto got = requests->Recv(bounded);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(Is(got.error(), kErrChannelClosed)) << got.error().Message();
  }
  std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  // Each search resumes one character past the last hit, which counts every warning once. Two or
  // more prove that the loop outlived a failed check.
  for (size_t at = out.find("uploader vacuum database size check error: "); at != std::string::npos;
       at = out.find("uploader vacuum database size check error: ", at + 1)) {
    ++lines;
  }
  EXPECT_GE(lines, 2u) << out;
}

}  // namespace
}  // namespace vantrel::uploader

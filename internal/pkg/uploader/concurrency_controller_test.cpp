/*
 * Checks who shares a run guard with whom, and what a guard reports about its holder. The
 * process-wide guard outlives a test, so each test frees what it took.
 */
#include "internal/pkg/uploader/concurrency_controller.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace vantrel::uploader {
namespace {

TEST(UploaderConcurrencyControllerTest, LocalGuardsAreIndependent) {
  auto a = NewConcurrencyController(1);
  auto b = NewConcurrencyController(1);
  EXPECT_EQ(a->Status().second, false);
  EXPECT_TRUE(a->Status().first.IsZero());

  ASSERT_TRUE(a->TryStart());
  EXPECT_FALSE(a->TryStart());
  EXPECT_TRUE(b->TryStart());  // another engine of scope 1 runs at the same time

  b->Stop();
  a->Stop();
  EXPECT_TRUE(a->TryStart());
  a->Stop();
}

TEST(UploaderConcurrencyControllerTest, GlobalGuardIsSharedByEveryOtherScope) {
  auto a = NewConcurrencyController(0);
  auto b = NewConcurrencyController(2);
  ASSERT_TRUE(a->TryStart());
  EXPECT_FALSE(b->TryStart());
  EXPECT_TRUE(Running().second);
  // The direct call competes for the same slot as the controllers, so it fails while `a` holds it.
  EXPECT_FALSE(SetStartTimeMillis(12345));
  a->Stop();
  EXPECT_FALSE(Running().second);
  EXPECT_TRUE(b->TryStart());
  b->Stop();
}

TEST(UploaderConcurrencyControllerTest, StatusIsTheStartInTheLocalZone) {
  // POSIX zone offsets count westwards, hence the minus sign for a zone east of UTC.
  setenv("TZ", "UTC-02", 1);  // two hours east of UTC
  auto guard = NewConcurrencyController(1);
  // Cut to whole milliseconds like the stored start; otherwise a start in the same millisecond
  // could seem earlier than `before`.
  Time before = Time::FromUnixMilli(Time::Now().UnixMilli());
  ASSERT_TRUE(guard->TryStart());
  auto [start, running] = guard->Status();
  Time after = Time::Now();
  guard->Stop();
  ASSERT_TRUE(running);
  EXPECT_FALSE(start.Before(before));
  EXPECT_FALSE(start.After(after));
  EXPECT_EQ(start.OffsetSeconds(), 2 * 3600);
  unsetenv("TZ");
}

}  // namespace
}  // namespace vantrel::uploader

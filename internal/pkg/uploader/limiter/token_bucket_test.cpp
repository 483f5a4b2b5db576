/*
 * Measures real elapsed time around WaitN: lower bounds show that callers were held back, upper
 * bounds that they were released. An Error tests true when it is set, so EXPECT_FALSE around WaitN
 * asserts success.
 */
#include "internal/pkg/uploader/limiter/token_bucket.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/time.h"

namespace vantrel::limiter {
namespace {

using namespace std::chrono_literals;

Duration Timed(const std::function<void()>& f) {
  auto start = Clock::now();
  f();
  return Clock::now() - start;
}

TEST(LimiterTokenBucketTest, FullAtFirstThenPacedByTheRate) {
  TokenBucket bucket(10000, 1000);  // 1000 tokens per 100 ms
  Duration first = Timed([&] { EXPECT_FALSE(bucket.WaitN(Context::Background(), 1000)); });
  EXPECT_LT(first, 50ms);
  Duration next = Timed([&] {
    EXPECT_FALSE(bucket.WaitN(Context::Background(), 1000));
    EXPECT_FALSE(bucket.WaitN(Context::Background(), 500));
  });
  // 1500 tokens at 10000 per second take 150 ms, less the little that flowed in since the bucket
  // was emptied.
  EXPECT_GE(next, 140ms);
  EXPECT_LT(next, 1s);
}

TEST(LimiterTokenBucketTest, MoreThanTheBurstFailsAtOnce) {
  TokenBucket bucket(10, 100);
  Error err = bucket.WaitN(Context::Background(), 101);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "rate: Wait(n=101) exceeds limiter's burst 100");
}

TEST(LimiterTokenBucketTest, CancelledWaitEndsAndGivesTheTokensBack) {
  TokenBucket bucket(100, 100);  // a second per 100 tokens
  ASSERT_FALSE(bucket.WaitN(Context::Background(), 100));
  // The bucket is empty and 100 tokens need about a second, so the deadline comes first.
  auto [ctx, cancel] = WithTimeout(Context::Background(), 50ms);
  Error err;
  Duration waited = Timed([&] { err = bucket.WaitN(ctx, 100); });
  EXPECT_TRUE(Is(err, kErrDeadlineExceeded)) << err.Message();
  EXPECT_LT(waited, 500ms);
  // The abandoned reservation no longer counts against later callers.
  EXPECT_GT(bucket.Tokens(), 0);
  // Some 5 tokens flow in during the 50 ms, and the refund cancels the -100, which leaves a small
  // positive count.
  EXPECT_LE(bucket.Tokens(), 100);
}

TEST(LimiterTokenBucketTest, ConcurrentWaitersShareTheRate) {
  TokenBucket bucket(20000, 1000);  // 1000 tokens per 50 ms
  ASSERT_FALSE(bucket.WaitN(Context::Background(), 1000));  // empty now
  Duration all = Timed([&] {
    // Destroyed at the end of the lambda, which joins the threads, so the measured time covers all
    // four waits.
    std::vector<std::jthread> waiters;
    for (int i = 0; i < 4; ++i) {
      waiters.emplace_back([&] { EXPECT_FALSE(bucket.WaitN(Context::Background(), 1000)); });
    }
  });
  // 4000 tokens at 20000 per second, whoever asks.
  EXPECT_GE(all, 190ms);
  EXPECT_LT(all, 2s);
}

TEST(LimiterTokenBucketTest, NonPositiveRateLetsEverythingThrough) {
  // The burst of 1 is far below the 1000 asked for, yet no call fails, because WaitN tests for an
  // unlimited rate before it compares with the burst.
  for (double rate : {0.0, -5.0}) {
    TokenBucket bucket(rate, 1);
    Duration d = Timed([&] {
      for (int i = 0; i < 100; ++i) EXPECT_FALSE(bucket.WaitN(Context::Background(), 1000));
    });
    EXPECT_LT(d, 50ms) << rate;
  }
}

TEST(LimiterTokenBucketTest, NewRateAndBurstApplyFromNow) {
  TokenBucket bucket(1, 1000);
  ASSERT_FALSE(bucket.WaitN(Context::Background(), 1000));
  bucket.SetRateAndBurst(10000, 500);  // the debt-free bucket refills at the new rate
  EXPECT_EQ(bucket.Burst(), 500);
  // At 1 token per second the bucket was still almost empty, so 500 tokens take about 50 ms at the
  // new rate.
  Duration d = Timed([&] { EXPECT_FALSE(bucket.WaitN(Context::Background(), 500)); });
  EXPECT_GE(d, 40ms);
  EXPECT_LT(d, 500ms);
  // 501 would have fitted the old burst of 1000; the error shows that the new one counts.
  EXPECT_TRUE(bucket.WaitN(Context::Background(), 501));
}

}  // namespace
}  // namespace vantrel::limiter

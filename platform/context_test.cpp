/*
 * Exercises cancellation, values, causes, deadlines and sleeping on contexts, then the Channel
 * calls that block on one. An Error converts to true when it is set, so EXPECT_FALSE on a call
 * that returns one means that the call succeeded. Several tests depend on real threads and short
 * waits.
 */
#include "platform/context.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/channel.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, CancelPropagatesToChildrenOnly) {
  auto [parent, cancel_parent] = WithCancel(Context::Background());
  auto [child, cancel_child] = WithCancel(parent);
  auto [grandchild, cancel_gc] = WithCancel(child);
  cancel_child();
  EXPECT_FALSE(parent.Err());
  EXPECT_TRUE(Is(child.Err(), kErrCanceled));
  EXPECT_TRUE(Is(grandchild.Err(), kErrCanceled));
  cancel_parent();
  EXPECT_EQ(parent.Err().Message(), "context canceled");
  // A child made from an ended parent is ended at once.
  auto [late, cancel_late] = WithCancel(parent);
  EXPECT_TRUE(late.Done());
  (void)cancel_parent;
  (void)cancel_gc;
  (void)cancel_late;
}

TEST(ContextTest, ValuesByKeyIdentity) {
  // Both hold 0; only their addresses tell them apart.
  static const int key_a = 0, key_b = 0;
  auto [parent, cancel] = WithCancel(Context::Background());
  Context a = WithValue(parent, &key_a, std::string("first"));
  // Lookup from shadow meets key_a with "second" first, then key_b with 7, and only then the older
  // key_a in a.
  Context shadow = WithValue(WithValue(a, &key_b, 7), &key_a, std::string("second"));
  ASSERT_NE(a.Value(&key_a), nullptr);
  EXPECT_EQ(std::any_cast<std::string>(*a.Value(&key_a)), "first");
  EXPECT_EQ(std::any_cast<std::string>(*shadow.Value(&key_a)), "second");
  EXPECT_EQ(std::any_cast<int>(*shadow.Value(&key_b)), 7);
  EXPECT_EQ(a.Value(&key_b), nullptr);
  EXPECT_EQ(parent.Value(&key_a), nullptr);
  // Values survive WithoutCancel; cancellation reaches value children.
  Context detached = WithoutCancel(shadow);
  EXPECT_EQ(std::any_cast<int>(*detached.Value(&key_b)), 7);
  cancel();
  EXPECT_TRUE(Is(shadow.Err(), kErrCanceled));
  EXPECT_FALSE(detached.Err());
}

TEST(ContextTest, CauseAndDeadline) {
  Error why = Error::New("version too old");
  auto [ctx, cancel] = WithCancelCause(Context::Background());
  cancel(why);
  EXPECT_TRUE(Is(ctx.Err(), kErrCanceled));
  EXPECT_TRUE(ctx.Cause().SameAs(why));

  // The clock is read before the timer starts, so a busy machine cannot make
  // the wait look shorter than the time-out.
  auto start = Clock::now();
  auto [timed, cancel_timed] = WithTimeout(Context::Background(), 50ms);
  // Has no time-out of its own: it takes over the deadline of timed and ends with it.
  auto [child, cancel_child] = WithCancel(timed);
  child.Wait();
  EXPECT_GE(Clock::now() - start, 40ms);
  EXPECT_EQ(timed.Err().Message(), "context deadline exceeded");
  EXPECT_TRUE(Is(child.Err(), kErrDeadlineExceeded));
  EXPECT_TRUE(child.Deadline().has_value());
  (void)cancel_timed;
  (void)cancel_child;
}

TEST(ContextTest, SleepForEndsEarlyOnCancel) {
  EXPECT_TRUE(SleepFor(Context::Background(), 5ms));
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  auto start = Clock::now();
  // Cancelled after about 20 ms of the 10 s; the 5 s limit below leaves room for a slow machine.
  EXPECT_FALSE(SleepFor(ctx, 10s));
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST(ChannelTest, BufferedSendRecvClose) {
  Channel<int> ch(2);
  auto ctx = Context::Background();
  EXPECT_FALSE(ch.Send(ctx, 1));
  EXPECT_TRUE(ch.TrySend(2));
  EXPECT_FALSE(ch.TrySend(3));  // full
  ch.Close();
  // Close leaves 1 and 2 in the queue, so the send fails while both can still be received.
  EXPECT_TRUE(Is(ch.Send(ctx, 4), kErrChannelClosed));
  EXPECT_EQ(*ch.Recv(ctx), 1);
  EXPECT_EQ(*ch.Recv(ctx), 2);
  auto end = ch.Recv(ctx);
  ASSERT_FALSE(end);
  EXPECT_TRUE(Is(end.error(), kErrChannelClosed));
}

TEST(ChannelTest, BlockedCallsReturnWhenContextEnds) {
  Channel<int> full(1);
  ASSERT_FALSE(full.Send(Context::Background(), 1));
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30ms);
  EXPECT_TRUE(Is(full.Send(ctx, 2), kErrDeadlineExceeded));
  Channel<int> empty(1);
  // ctx has already expired during the Send above, so this returns without waiting.
  auto r = empty.Recv(ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kErrDeadlineExceeded));
  (void)cancel;
}

TEST(ChannelTest, RendezvousWaitsForReceiver) {
  Channel<int> ch(0);
  std::atomic<bool> sent{false};
  std::jthread sender([&] {
    EXPECT_FALSE(ch.Send(Context::Background(), 7));
    sent = true;
  });
  std::this_thread::sleep_for(20ms);
  // Holds whether the sender is waiting in Send or has not started yet, as nobody has received the
  // value.
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(*ch.Recv(Context::Background()), 7);
  // Recv can return before the sender has set the flag, so the join must come first.
  sender.join();
  EXPECT_TRUE(sent.load());
}

}  // namespace
}  // namespace vantrel

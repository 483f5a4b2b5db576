/*
 * Drives whole frames with fake resources and runnables that write each step to a shared journal.
 * The tests start a frame, wait for journal events where timing matters, stop it, and then compare
 * event positions, counts and joined error texts. Since the fakes run in threads of their own,
 * order is asserted only where the frame guarantees it.
 */
#include "pkg/daemon/daemon.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/daemon/multi_error.h"
#include "pkg/log/log.h"

namespace vantrel::daemon {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// What the fakes did, in order.
class Journal {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
    cv_.notify_all();
  }
  // Returns a copy, so a test can search it while the fakes' threads go on adding events.
  std::vector<std::string> Events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Waits (bounded) until `event` has been recorded.
  bool WaitFor(const std::string& event) {
    std::unique_lock lock(mu_);
    // The predicate searches the whole history, so an event recorded before the call counts too.
    // After five seconds without it the result is false, and the test fails instead of hanging.
    return cv_.wait_for(lock, 5s, [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

// Records each call and then returns the error it was built with; an empty error means success.
class FakeResource : public Resource {
 public:
  FakeResource(Journal& j, std::string name, Error open_err = {}, Error close_err = {})
      : j_(j), name_(std::move(name)), open_err_(std::move(open_err)), close_err_(std::move(close_err)) {}
  Error Open(const Context&) override {
    // Recorded before the wait below: two resources that wait for each other would otherwise both
    // run into the time limit.
    j_.Add("open " + name_);
    if (wait_for_) {
      // Opens only once the other resource is opening too: proves parallelism.
      if (!j_.WaitFor("open " + *wait_for_)) return Error::New("not parallel");
    }
    return open_err_;
  }
  Error Close() override {
    j_.Add("close " + name_);
    return close_err_;
  }
  // The name of the resource whose opening Open waits for; unset, Open returns without waiting.
  // Set it before Start, as Open reads it from another thread.
  std::optional<std::string> wait_for_;

 private:
  Journal& j_;
  std::string name_;
  Error open_err_, close_err_;
};

// Without an early error it runs until its context ends and journals three steps: run, cancelled,
// return. With one it journals only the run step and returns that error at once.
class FakeRunnable : public Runnable {
 public:
  FakeRunnable(Journal& j, std::string name, Error early = {}) : j_(j), name_(std::move(name)), early_(std::move(early)) {}
  Error Run(const Context& ctx) override {
    j_.Add("run " + name_);
    if (early_) return early_;
    ctx.Wait();
    j_.Add("cancelled " + name_);
    std::this_thread::sleep_for(20ms);  // a slow stop must still be awaited
    j_.Add("return " + name_);
    // An ordinary stop thus also yields an error, which the tests find in the frame's runtime
    // error.
    return ctx.Err();
  }

 private:
  Journal& j_;
  std::string name_;
  Error early_;
};

// Covers the three shapes of a joined error: an empty list gives no error, a single error keeps
// its own text without a heading, and two errors get the counted heading while both can still be
// found with Is.
TEST(FrameTest, JoinsErrorTexts) {
  EXPECT_FALSE(AsMultiError({}));
  Error a = Error::New("a"), b = Error::New("b");
  Error one = AsMultiError({a});
  EXPECT_EQ(one.Message(), "a");
  EXPECT_TRUE(Is(one, a));
  Error two = AsMultiError({a, b});
  EXPECT_EQ(two.Message(), "2 errors occurred:\n  * a\n  * b");
  EXPECT_TRUE(Is(two, a));
  EXPECT_TRUE(Is(two, b));
}

TEST(FrameTest, OpensInParallelStopsLastToFirstAndClosesAll) {
  Journal j;
  auto store = std::make_shared<FakeResource>(j, "db");
  auto client = std::make_shared<FakeResource>(j, "api");
  auto other = std::make_shared<FakeResource>(j, "other");
  // The two resources wait for each other, so opening them one after the other would make the
  // first fail with "not parallel".
  client->wait_for_ = "other";
  other->wait_for_ = "api";
  Daemon d;
  d.ResourceManager.Resources = {{store, "db", true}, {client, "api client"}, {other, "other"}};
  d.RunnerManager.Runners = {{std::make_shared<FakeRunnable>(j, "A"), "A"},
                             {std::make_shared<FakeRunnable>(j, "B"), "B"}};
  ASSERT_FALSE(d.Start(Context::Background()));
  // Start can return before the runnables' threads have begun, so the test waits until both are
  // seen running.
  ASSERT_TRUE(j.WaitFor("run A"));
  ASSERT_TRUE(j.WaitFor("run B"));
  d.Stop();

  std::vector<std::string> ev = j.Events();
  // Gives the index of an event, or the journal's size when it is missing; the check against
  // ev.size() below therefore proves that each close took place.
  auto pos = [&](const std::string& e) { return std::find(ev.begin(), ev.end(), e) - ev.begin(); };
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "open db"), 0) << "registered as opened";
  EXPECT_LT(pos("return B"), pos("cancelled A")) << "A is cancelled only after B returned";
  for (const char* r : {"close db", "close api", "close other"}) {
    EXPECT_GT(pos(r), pos("return A")) << r;
    EXPECT_LT(pos(r), static_cast<long>(ev.size())) << r;
  }
  // Closing clears the flag on every holder, including the one that was registered as already
  // opened.
  for (const auto& h : d.ResourceManager.Resources) EXPECT_FALSE(h.Opened) << h.Name;
  // Stopped runnables return the context's error; both are kept.
  EXPECT_EQ(d.RuntimeError().Message(), "2 errors occurred:\n  * context canceled\n  * context canceled");
}

// The api resource fails to open in each case. What varies is whether the store was registered as
// opened and whether its close fails too.
TEST(FrameTest, FailedOpenClosesTheOthersAndJoinsErrors) {
  struct Case {
    const char* name;
    bool store_opened;
    Error store_close;
    std::string want;
  };
  Error open_err = Error::New("dial failed");
  std::vector<Case> cases = {
      {"opened store closed again", false, {}, "dial failed"},
      {"registered store closed", true, {}, "dial failed"},
      {"close error joined after open error", true, Error::New("db busy"),
       "2 errors occurred:\n  * dial failed\n  * db busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    Daemon d;
    d.ResourceManager.Resources = {
        {std::make_shared<FakeResource>(j, "db", Error{}, c.store_close), "db", c.store_opened},
        {std::make_shared<FakeResource>(j, "api", open_err), "api client"}};
    d.RunnerManager.Runners = {{std::make_shared<FakeRunnable>(j, "A"), "A"}};
    Error err = d.Start(Context::Background());
    ASSERT_TRUE(err);
    // The joined order is fixed although the steps run in threads: the manager adds close errors
    // only after all opens have ended.
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_TRUE(Is(err, open_err));
    std::vector<std::string> ev = j.Events();
    // A store registered as opened is never opened by the frame, yet the next check expects
    // exactly one close for it in every case.
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "open db"), c.store_opened ? 0 : 1);
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "close db"), 1);
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "close api"), 0) << "a failed open is not closed";
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "run A"), 0) << "no runnable starts";
    d.Stop();  // harmless after a failed start
  }
}

// A fails at once with ErrorExit set, which cancels only A's own context. B and the resource must
// stay untouched until Stop, and A's error must still be there afterwards.
TEST(FrameTest, EarlyRunnableErrorIsKeptUntilStop) {
  Journal j;
  Daemon d;
  auto res = std::make_shared<FakeResource>(j, "r", Error{}, Error::New("close failed"));
  d.ResourceManager.Resources = {{res, "r"}};
  d.RunnerManager.Runners = {{std::make_shared<FakeRunnable>(j, "A", Error::New("boom")), "A", true},
                             {std::make_shared<FakeRunnable>(j, "B"), "B"}};
  ASSERT_FALSE(d.Start(Context::Background()));
  ASSERT_TRUE(j.WaitFor("run A"));
  ASSERT_TRUE(j.WaitFor("run B"));
  // The pause gives a wrongly sent cancellation time to show up in the journal before the counts
  // are taken.
  std::this_thread::sleep_for(20ms);
  std::vector<std::string> ev = j.Events();
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "cancelled B"), 0) << "B goes on running";
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "close r"), 0);
  d.Stop();
  // Errors stand in order of arrival: A's while the frame was running, B's on cancellation, and
  // the close error last because resources are closed after the runnables have ended.
  EXPECT_EQ(d.RuntimeError().Message(),
            "3 errors occurred:\n  * boom\n  * context canceled\n  * close failed");
}

TEST(FrameTest, StartContextDoesNotStopTheFrame) {
  Journal j;
  Daemon d;
  d.RunnerManager.Runners = {{std::make_shared<FakeRunnable>(j, "A"), "A"}};
  auto [ctx, cancel] = WithCancel(Context::Background());
  ASSERT_FALSE(d.Start(ctx));
  ASSERT_TRUE(j.WaitFor("run A"));
  // Ends only the context given to Start. The runnables' contexts derive from a background
  // context, so A must not notice.
  cancel();
  std::this_thread::sleep_for(20ms);
  EXPECT_THAT(j.Events(), ElementsAre("run A"));
  d.Stop();
  EXPECT_THAT(j.Events(), ElementsAre("run A", "cancelled A", "return A"));
}

TEST(FrameTest, WritesDebugLinesAtDebugLevel) {
  Journal j;
  Daemon d;
  d.ResourceManager.Resources = {{std::make_shared<FakeResource>(j, "db"), "db", true},
                                 {std::make_shared<FakeResource>(j, "api"), "api client"}};
  d.RunnerManager.Runners = {{std::make_shared<FakeRunnable>(j, "A"), "uploader"}};
  // The log level is global, so it is saved here and put back after the output has been captured.
  log::LogLevel before = log::CurrentLevel;
  log::CurrentLevel = log::LogLevel::Debug;
  ::testing::internal::CaptureStdout();
  ASSERT_FALSE(d.Start(Context::Background()));
  d.Stop();
  // Read after Stop, when the frame's threads have ended and have written all their lines.
  std::string out = ::testing::internal::GetCapturedStdout();
  log::CurrentLevel = before;
  EXPECT_THAT(out, ::testing::HasSubstr("resource db is already opened\n"));
  // An already opened resource returns before the timing starts, so no open duration may appear
  // for it.
  EXPECT_THAT(out, ::testing::Not(::testing::ContainsRegex("resource db consume [^ ]+ to open")));
  EXPECT_THAT(out, ::testing::ContainsRegex("resource api client consume [^ ]+ to open\n"));
  EXPECT_THAT(out, ::testing::ContainsRegex("resource api client consume [^ ]+ to close\n"));
  EXPECT_THAT(out, ::testing::ContainsRegex("resource db consume [^ ]+ to close\n"));
  // The class [0-9:.]+ matches the clock time with or without a fraction, which is left out when
  // it is zero.
  EXPECT_THAT(out, ::testing::ContainsRegex(
                       "runnable uploader finished at [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ \\+0000 UTC\n"));
}

}  // namespace
}  // namespace vantrel::daemon

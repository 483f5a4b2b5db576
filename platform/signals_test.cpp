#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Runs in a fresh child process (death-test style "threadsafe"), so the
// signals sent to the process cannot reach the test runner's threads.
[[noreturn]] void SignalChild() {
  BlockTerminationSignals();
  std::atomic<int> calls{0};
  {
    SignalWatcher watcher([&] { ++calls; });
    kill(getpid(), SIGINT);
    for (int i = 0; i < 500 && calls == 0; ++i) std::this_thread::sleep_for(10ms);
    if (calls != 1) std::_Exit(3);
    kill(getpid(), SIGTERM);  // a second signal is taken and ignored
    kill(getpid(), SIGINT);
    std::this_thread::sleep_for(100ms);
    if (calls != 1) std::_Exit(4);
  }
  // SIGPIPE is ignored: writing to a closed pipe fails instead of killing us.
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(5);
  close(fds[0]);
  if (write(fds[1], "x", 1) != -1) std::_Exit(6);
  std::_Exit(0);
}

TEST(SignalsTest, FirstSignalNotifiesLaterOnesAreIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SignalChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrel

/*
 * Runs short shell commands through Process and RunProcess to check the captured output,
 * environment, working directory, time bound, signals and the error for a program that cannot
 * start.
 */
#include "tests/support/process.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

TEST(ProcessTest, CapturesOutputAndExitStatus) {
  ProcessOptions options;
  options.set_env["VANTREL_PROCESS_TEST"] = "set";
  options.unset_env.push_back("HOME");
  // ${HOME-unset} gives "unset" only when HOME is not defined at all; an empty HOME would print
  // nothing there.
  auto r = RunProcess("/bin/sh", {"-c", "printf 'out:%s:%s' \"$VANTREL_PROCESS_TEST\" \"${HOME-unset}\"; echo err >&2; exit 3"},
                      10s, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.out, "out:set:unset");
  EXPECT_EQ(r.err, "err\n");
}

TEST(ProcessTest, RunsInTheGivenDirectory) {
  TempDir dir;
  ProcessOptions options;
  options.working_directory = dir.Path().string();
  auto r = RunProcess("pwd", {}, 10s, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, dir.Path().string() + "\n");
}

TEST(ProcessTest, KillsAProcessThatOutlivesItsBound) {
  auto start = std::chrono::steady_clock::now();
  // sleep is in the shell's process group and holds the same pipes, so killing the group is what
  // lets the streams end long before its 30 s.
  auto r = RunProcess("/bin/sh", {"-c", "echo started; sleep 30"}, 300ms);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.term_signal, SIGKILL);
  EXPECT_EQ(r.out, "started\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(ProcessTest, WaitsForOutputAndDeliversSignals) {
  // The shell of the test runner may ignore SIGINT; the child must not inherit that.
  signal(SIGINT, SIG_IGN);
  // exec puts sleep in the shell's place under the same pid, so SIGINT reaches sleep directly.
  auto p = Process::Start("/bin/sh", {"-c", "echo ready; exec sleep 30"});
  signal(SIGINT, SIG_DFL);
  ASSERT_TRUE(p.WaitForOutput("ready", 10s));
  // The child stays alive with its streams open, so this call runs out its 50 ms.
  EXPECT_FALSE(p.WaitForOutput("never", 50ms));
  p.Signal(SIGINT);
  auto r = p.Wait(10s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, SIGINT);
}

TEST(ProcessTest, MissingProgramThrows) {
  EXPECT_THROW(Process::Start("/nonexistent/program", {}), std::system_error);
}

}  // namespace
}  // namespace vantrel::test

// Runs a program as a child process for end-to-end tests: its standard
// output and error are captured, and every wait on it has a time bound.
//
//   auto r = RunProcess(VANTREL_BINARY, {"upload", "--api-token", "t", zip}, 30s);
//   EXPECT_EQ(r.exit_code, 0) << r.err;
//
//   Process server = Process::Start(FAKE_CORVANE_BINARY, {"--port", "0"});
//   ASSERT_TRUE(server.WaitForOutput("listening on ", 10s));
//   server.Signal(SIGINT);
//   auto r = server.Wait(10s);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel::test {

struct ProcessOptions {
  std::string working_directory{};              // empty: the test's own
  std::map<std::string, std::string> set_env{};  // added to or replacing the inherited environment
  std::vector<std::string> unset_env{};          // removed from the inherited environment
};

struct ProcessResult {
  int exit_code = -1;      // the exit status; -1 when a signal ended the process
  int term_signal = 0;     // the signal that ended it; 0 when it exited
  bool timed_out = false;  // it outlived its time bound and was killed
  std::string out{};         // everything it wrote to standard output
  std::string err{};         // everything it wrote to standard error
};

class Process {
 public:
  // Starts `program` (looked up in PATH when it holds no slash) with `args`,
  // standard input from /dev/null, in a process group of its own, with the
  // default handling of every signal. Throws std::system_error when the
  // program cannot be started.
  static Process Start(const std::string& program, const std::vector<std::string>& args,
                       const ProcessOptions& options = {});

  Process(Process&&) noexcept;
  Process& operator=(Process&&) = delete;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A process still running is killed (with its process group) and reaped.
  ~Process();

  pid_t Pid() const;

  // Waits until standard output (or standard error, when `on_stderr`) holds
  // `text`; false when the process ended or `timeout` passed first.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout, bool on_stderr = false);
  std::string Stdout() const;
  std::string Stderr() const;

  // Sends `signal` to the process.
  void Signal(int signal);

  // Waits at most `timeout` for the process to end; after that it is killed
  // (SIGKILL to its process group) and the result says `timed_out`.
  ProcessResult Wait(std::chrono::milliseconds timeout);

 private:
  struct State;
  explicit Process(std::unique_ptr<State> state);
  static void ReadStreams(std::stop_token stop, State* state, int out_fd, int err_fd);
  std::unique_ptr<State> state_;
};

// Starts `program` and waits for its end, at most `timeout`.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout, const ProcessOptions& options = {});

}  // namespace vantrel::test

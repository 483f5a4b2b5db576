// Measured runs in child processes: each one forked from a process that
// holds no thread and has run nothing heavy, so that no earlier run's freed
// but resident memory counts in its peak; and the peak resident memory of
// a process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vantrel::bench {

// VmHWM of a /proc status file ("/proc/self/status", "/proc/PID/status"),
// in bytes; -1 when it cannot be read.
int64_t HighWaterMark(const std::string& status_path);
// The peak resident memory of this process since the last reset, in bytes.
inline int64_t PeakRss() { return HighWaterMark("/proc/self/status"); }
void ResetPeakRss();

// Runs `f` in a child process forked from this one and gives back its
// result; throws when the child fails.
template <class T, class F>
T InChild(F&& f) {
  static_assert(std::is_trivially_copyable_v<T>);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    int rc = 0;
    try {
      const T value = f();
      if (write(fds[1], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) rc = 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vantrel_bench: %s\n", e.what());
      rc = 1;
    }
    std::fflush(stdout);
    _exit(rc);
  }
  close(fds[1]);
  T value{};
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(&value) + got, sizeof value - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof value || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("a measured run failed");
  }
  return value;
}

}  // namespace vantrel::bench

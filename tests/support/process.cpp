/*
 * Spawns a child with its output on two pipes, gathers that output on a background thread and
 * reaps the child. Start hands the reading ends to ReadStreams, which appends to State under `mu`
 * and notifies `changed`; WaitForOutput and Wait sleep on that condition. pid, reaped and status
 * are used without the lock, so Wait and Signal are not meant to run at the same time. Once
 * `reaped` is set the pid is no longer signalled, since the system may give the number to another
 * process.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

extern char** environ;

namespace vantrel::test {

// Guarded by `mu`: the captured output and whether the readers reached the end.
struct Process::State {
  // Also the id of the child's process group, which is why kill(-pid) reaches its descendants in
  // that group.
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;

  mutable std::mutex mu;
  std::condition_variable changed;
  std::string out;
  std::string err;
  // Set as the reader's last step, also when it ends because of a stop request or a poll error.
  bool streams_closed = false;

  // Declared last so that it is destroyed first: its destructor stops and joins the thread while
  // the mutex and strings the thread uses still exist.
  std::jthread reader;
};

namespace {

// Takes the error number as an argument because cleanup calls such as close may change errno
// before the throw.
void ThrowErrno(int err, const std::string& what) { throw std::system_error(err, std::generic_category(), what); }

std::vector<std::string> BuildEnvironment(const ProcessOptions& options) {
  std::set<std::string> dropped(options.unset_env.begin(), options.unset_env.end());
  // Names to be set are dropped from the inherited entries too, so each appears once. With
  // HOME=/root inherited and HOME=/x set, only HOME=/x reaches the child.
  for (const auto& [name, value] : options.set_env) dropped.insert(name);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string name(entry.substr(0, entry.find('=')));
    if (!dropped.contains(name)) env.emplace_back(entry);
  }
  for (const auto& [name, value] : options.set_env) env.push_back(name + "=" + value);
  return env;
}

// Builds the null-terminated pointer array that the spawn call expects. The pointers lead into
// `strings`, which must stay alive and unchanged while they are in use.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

// Copies what the child writes into the state until both streams end or
// the stop is requested.
void Process::ReadStreams(std::stop_token stop, State* state, int out_fd, int err_fd) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_streams = 2;
  char buf[16384];
  while (open_streams > 0 && !stop.stop_requested()) {
    // The 50 ms limit lets the loop notice a stop request even when the child writes nothing.
    int n = ::poll(fds, 2, 50);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2 && n > 0; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up without data has to reach read,
      // which then returns 0 and closes the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      std::lock_guard lock(state->mu);
      (i == 0 ? state->out : state->err).append(buf, static_cast<size_t>(got));
      state->changed.notify_all();
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  std::lock_guard lock(state->mu);
  state->streams_closed = true;
  state->changed.notify_all();
}

Process Process::Start(const std::string& program, const std::vector<std::string>& args,
                       const ProcessOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps these ends out of other programs the test process starts; the copies that dup2
  // makes as 1 and 2 lack the flag and survive the exec.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) ThrowErrno(errno, "pipe");
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    ThrowErrno(e, "pipe");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // The test process holds sockets of fake servers and other children's
  // pipes; none of them may stay open in this child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  }

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t all_signals;
  // Ignored signals stay ignored across exec, so each one is put back to its default for the
  // child.
  sigfillset(&all_signals);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &all_signals);
  // Group 0 means a new group whose id is the child's pid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  // These two vectors own the bytes that argv and envp point to, so they have to live until the
  // spawn call returns.
  std::vector<std::string> env_strings = BuildEnvironment(options);
  std::vector<char*> argv = CStrings(argv_strings);
  std::vector<char*> envp = CStrings(env_strings);

  pid_t pid = -1;
  // posix_spawnp returns the error number instead of setting errno, hence the use of rc below.
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent's writing ends are closed by now in either case. If they stayed open, the reader
  // would never see the end of the streams.
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ThrowErrno(rc, "failed to start " + program);
  }

  auto state = std::make_unique<State>();
  state->pid = pid;
  // The thread gets the address of the heap object, which stays the same when the Process is
  // moved.
  state->reader = std::jthread(ReadStreams, state.get(), out_pipe[0], err_pipe[0]);
  return Process(std::move(state));
}

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;

Process::~Process() {
  // A moved-from Process has a null state_ and nothing to clean up.
  if (state_ && !state_->reaped) {
    ::kill(-state_->pid, SIGKILL);
    int status = 0;
    while (::waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    state_->reaped = true;
  }
}

pid_t Process::Pid() const { return state_->pid; }

bool Process::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout, bool on_stderr) {
  std::unique_lock lock(state_->mu);
  return state_->changed.wait_for(lock, timeout, [&] {
    const std::string& s = on_stderr ? state_->err : state_->out;
    // The end of the streams also ends the wait, so the search is repeated afterwards to tell a
    // match from a child that finished without writing the text.
    return s.find(text) != std::string::npos || state_->streams_closed;
  }) && (on_stderr ? state_->err : state_->out).find(text) != std::string::npos;
}

std::string Process::Stdout() const {
  std::lock_guard lock(state_->mu);
  return state_->out;
}

std::string Process::Stderr() const {
  std::lock_guard lock(state_->mu);
  return state_->err;
}

void Process::Signal(int signal) {
  if (!state_->reaped) ::kill(state_->pid, signal);
}

// Polls for the child's end every 5 ms, then lets the reader finish and copies the output. On a
// process already reaped the loop is skipped and the stored status is used.
ProcessResult Process::Wait(std::chrono::milliseconds timeout) {
  ProcessResult result;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!state_->reaped) {
    pid_t got = ::waitpid(state_->pid, &state_->status, WNOHANG);
    if (got == state_->pid) {
      state_->reaped = true;
      break;
    }
    if (got < 0 && errno != EINTR) ThrowErrno(errno, "waitpid");
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::kill(-state_->pid, SIGKILL);
      // A blocking wait is enough here because SIGKILL cannot be caught or ignored.
      while (::waitpid(state_->pid, &state_->status, 0) < 0 && errno == EINTR) {
      }
      state_->reaped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    // A grandchild may hold the streams open; do not wait for it for long.
    std::unique_lock lock(state_->mu);
    state_->changed.wait_for(lock, std::chrono::seconds(2), [&] { return state_->streams_closed; });
  }
  state_->reader.request_stop();
  // Must come after the wait above, or output still in the pipes could be lost.
  state_->reader = std::jthread();  // joins
  // A child that runs `exit 3` gives exit_code 3 and term_signal 0; one ended by SIGKILL leaves
  // exit_code at -1 and sets term_signal to 9.
  if (WIFEXITED(state_->status)) {
    result.exit_code = WEXITSTATUS(state_->status);
  } else if (WIFSIGNALED(state_->status)) {
    result.term_signal = WTERMSIG(state_->status);
  }
  std::lock_guard lock(state_->mu);
  result.out = state_->out;
  result.err = state_->err;
  return result;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout, const ProcessOptions& options) {
  return Process::Start(program, args, options).Wait(timeout);
}

}  // namespace vantrel::test

/*
 * Forks a child that runs the fake server and talks to it over two pipes: one byte on the control
 * pipe asks for the counts, and one line of text answers. The child's first line is its URL, so
 * the constructor blocks until the server has one. End of file on the control pipe ends the
 * child's loop.
 */
#include "bench/server_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "tests/support/fake_corvane_server.h"

namespace vantrel::bench {

ServerProcess::ServerProcess() {
  int url_pipe[2];
  int ctl_pipe[2];
  if (pipe(url_pipe) != 0 || pipe(ctl_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(url_pipe[0]);
    // If the child kept this write end, it would never see end of file on its own control pipe.
    close(ctl_pipe[1]);
    Serve(url_pipe[1], ctl_pipe[0]);
    _exit(0);
  }
  close(url_pipe[1]);
  close(ctl_pipe[0]);
  ctl_ = ctl_pipe[1];
  reply_ = url_pipe[0];
  url_ = ReadLine();
}

ServerProcess::~ServerProcess() {
  // Must come before waitpid: the child leaves its loop only when this end closes, so waiting
  // first would hang.
  if (ctl_ >= 0) close(ctl_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

ServerProcess::Counts ServerProcess::TakeCounts() {
  Counts c;
  if (write(ctl_, "c", 1) != 1) return c;
  std::stringstream(ReadLine()) >> c.requests >> c.chunk_body_bytes >> c.refused;
  return c;
}

void ServerProcess::Serve(int out, int in) {
  std::atomic<uint64_t> requests{0};
  std::atomic<uint64_t> chunk_body_bytes{0};
  test::FakeCorvaneServer::Options options;
  options.counting = true;
  options.on_request = [&](const test::RecordedRequest& r) {
    ++requests;
    if (r.path.ends_with("/stream_upload") || r.path.ends_with("/sequences/chunks")) chunk_body_bytes += r.body_size;
  };
  test::FakeCorvaneServer server(options);
  std::string url = server.URL() + "\n";
  if (write(out, url.data(), url.size()) < 0) return;
  char c = 0;
  while (read(in, &c, 1) == 1) {
    server.Api().FinishChecks();
    // exchange reads and clears in one step, so a request counted meanwhile falls into the next
    // answer instead of being lost.
    std::string counts =
        fmt::format("{} {} {}\n", requests.exchange(0), chunk_body_bytes.exchange(0), server.Api().RefusedBodies());
    if (write(out, counts.data(), counts.size()) < 0) return;
  }
  server.Stop();
}

std::string ServerProcess::ReadLine() {
  std::string line;
  char c = 0;
  while (read(reply_, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace vantrel::bench

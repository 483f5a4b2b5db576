// The fake corvane server in a child process of its own, in counting mode,
// so that its memory and threads stay out of the measured process. It is
// forked before any thread starts, stops when its control pipe closes, and
// tells on request what it answered.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vantrel::bench {

class ServerProcess {
 public:
  ServerProcess();
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& URL() const { return url_; }
  // What the server answered since the last call.
  struct Counts {
    uint64_t requests = 0;
    uint64_t chunk_body_bytes = 0;  // of the chunk requests: the compressed batches
    uint64_t refused = 0;           // bodies that failed the server's checks, in all
  };
  Counts TakeCounts();

 private:
  static void Serve(int out, int in);
  std::string ReadLine();

  pid_t pid_ = -1;
  int ctl_ = -1;
  int reply_ = -1;
  std::string url_;
};

}  // namespace vantrel::bench

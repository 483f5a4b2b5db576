// fake_corvane: the fake corvane server as a program of its own, for the
// demo and for end-to-end tests that need a server in another process.
//
//   fake_corvane [--port N] [--version V] [--token T] [--count true]
//
// Prints "listening on http://127.0.0.1:PORT" first, then one line per
// request ("METHOD PATH STATUS"), and serves until SIGINT or SIGTERM. With
// --count true the server keeps no chunks and no request log and prints no
// request lines, checks stream bodies after answering them, and ends with one
// line of totals ("N requests, B body bytes, C chunks of D bytes, R bodies
// refused").
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "tests/support/fake_corvane_server.h"

namespace {

int Usage(const std::string& error) {
  std::cerr << "fake_corvane: " << error
            << "\nusage: fake_corvane [--port N] [--version V] [--token T] [--count true]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using vantrel::test::FakeCorvaneServer;
  FakeCorvaneServer::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (i + 1 >= argc) return Usage("missing value of " + std::string(flag));
    std::string value = argv[++i];
    if (flag == "--port") {
      try {
        size_t used = 0;
        options.port = std::stoi(value, &used);
        if (used != value.size() || options.port < 0 || options.port > 65535) throw std::out_of_range(value);
      } catch (const std::exception&) {
        return Usage("invalid port " + value);
      }
    } else if (flag == "--version") {
      options.version = value;
    } else if (flag == "--token") {
      options.required_token = value;
    } else if (flag == "--count") {
      if (value != "true" && value != "false") return Usage("invalid --count " + value);
      options.counting = value == "true";
    } else {
      return Usage("unknown flag " + std::string(flag));
    }
  }

  // The signals are taken by sigwait below, in no other thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::mutex out_mu;
  bool listening = false;  // no request line before the listening line; guarded by out_mu
  std::atomic<uint64_t> answered{0};
  options.on_request = [&](const vantrel::test::RecordedRequest& r) {
    ++answered;
    if (options.counting) return;
    std::lock_guard lock(out_mu);
    if (!listening) return;
    std::cout << r.method << ' ' << r.path << ' ' << r.status << std::endl;
  };
  try {
    FakeCorvaneServer server(options);
    {
      std::lock_guard lock(out_mu);
      std::cout << "listening on " << server.URL() << std::endl;
      listening = true;
    }
    int sig = 0;
    sigwait(&signals, &sig);
    server.Stop();
    if (options.counting) {
      int64_t chunks = 0;
      int64_t chunk_bytes = 0;
      for (const auto& m : server.Api().Measurements()) {
        for (const auto& s : m.sequences) {
          chunks += s.chunk_count;
          chunk_bytes += s.chunk_bytes;
        }
      }
      std::cout << answered.load() << " requests, " << server.BodyBytes() << " body bytes, " << chunks
                << " chunks of " << chunk_bytes << " bytes, " << server.Api().RefusedBodies() << " bodies refused";
      if (server.Api().RefusedBodies() > 0) std::cout << " (" << server.Api().FirstRefusal() << ")";
      std::cout << std::endl;
    }
  } catch (const std::exception& e) {
    std::cerr << "fake_corvane: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

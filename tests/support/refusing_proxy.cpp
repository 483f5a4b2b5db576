#include "tests/support/refusing_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

namespace vantrel::test {

namespace {

// Request heads above this size are cut off; a CONNECT head is a few lines.
constexpr size_t kMaxHead = 16 * 1024;
// Also bounds how long an idle Serve takes to notice a stop request.
constexpr int kPollMs = 50;

// Reads up to the blank line that ends a request head, for at most a few
// seconds; returns what was read.
std::string ReadHead(int fd) {
  std::string head;
  // `waited` grows only when a poll passes without data, so a silent client is dropped after 100
  // polls of 50 ms. The size is checked before each read of up to 1024 bytes, so a head can end up
  // to 1023 bytes over kMaxHead.
  for (int waited = 0; waited < 5000 && head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead;) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, kPollMs) == 0) {
      waited += kPollMs;
      continue;
    }
    char buf[1024];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  return head;
}

}  // namespace

struct RefusingProxy::Impl {
  int status = 0;
  std::string reason;
  int listen_fd = -1;
  int port = 0;
  mutable std::mutex mu;           // guards request_lines
  std::vector<std::string> request_lines;
  std::jthread acceptor;

  void Serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd p{.fd = listen_fd, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, kPollMs) <= 0) continue;
      int fd = ::accept(listen_fd, nullptr, nullptr);
      if (fd < 0) continue;
      std::string head = ReadHead(fd);
      if (head.empty()) {
        // A connection closed before its request (the run ended meanwhile)
        // is no request.
        ::close(fd);
        continue;
      }
      {
        std::lock_guard lock(mu);
        request_lines.push_back(head.substr(0, head.find("\r\n")));
      }
      // A demand for credentials names its scheme, as a proxy must.
      const std::string challenge = status == 407 ? "Proxy-Authenticate: Basic realm=\"test\"\r\n" : "";
      std::string reply =
          fmt::format("HTTP/1.1 {} {}\r\n{}Content-Length: 0\r\nConnection: close\r\n\r\n", status, reason, challenge);
      (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }
};

RefusingProxy::RefusingProxy(int status, std::string reason) : impl_(std::make_unique<Impl>()) {
  impl_->status = status;
  impl_->reason = std::move(reason);
  impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl_->listen_fd < 0) throw std::runtime_error("refusing proxy: socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, which makes bind pick a free one; getsockname then writes the
  // chosen port back into addr.
  if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listen_fd, 16) != 0 ||
      ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(impl_->listen_fd);
    throw std::runtime_error("refusing proxy: cannot listen on 127.0.0.1");
  }
  impl_->port = ntohs(addr.sin_port);
  impl_->acceptor = std::jthread([impl = impl_.get()](std::stop_token stop) { impl->Serve(stop); });
}

RefusingProxy::~RefusingProxy() {
  impl_->acceptor.request_stop();
  // The thread polls and accepts on listen_fd, so it must have ended before the descriptor is
  // closed.
  impl_->acceptor.join();
  ::close(impl_->listen_fd);
}

std::string RefusingProxy::URL() const { return fmt::format("http://127.0.0.1:{}", impl_->port); }

std::vector<std::string> RefusingProxy::RequestLines() const {
  std::lock_guard lock(impl_->mu);
  return impl_->request_lines;
}

}  // namespace vantrel::test

// A forward proxy for tests that refuses everything: it listens on
// 127.0.0.1 with an ephemeral port, reads each request head (a CONNECT of a
// client that goes to an https server through it, or the request itself for
// an http server), answers it with one fixed status (407 with its
// Proxy-Authenticate challenge) and closes the connection. Nothing is ever
// forwarded.
//
//   RefusingProxy proxy(407, "Proxy Authentication Required");
//   ... run the client with HTTPS_PROXY=proxy.URL() ...
//   EXPECT_THAT(proxy.RequestLines(), ElementsAre("CONNECT corvane.example:443 HTTP/1.1"));
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

class RefusingProxy {
 public:
  // Listens before it returns; throws std::runtime_error when it cannot.
  RefusingProxy(int status, std::string reason);
  ~RefusingProxy();  // stops listening and joins its thread
  RefusingProxy(const RefusingProxy&) = delete;
  RefusingProxy& operator=(const RefusingProxy&) = delete;

  // "http://127.0.0.1:PORT".
  std::string URL() const;
  // The first line of every request head read, in arrival order; a
  // connection that sent nothing is left out.
  std::vector<std::string> RequestLines() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::test

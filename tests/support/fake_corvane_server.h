// A corvane server for tests: a real HTTP (or HTTPS) server on 127.0.0.1
// with an ephemeral port that answers the REST operations of the client
// (FakeCorvaneApi), records every request with the connection it came on,
// and can be told to answer chosen requests with a status, a delay, a body
// or a dropped connection.
//
//   FakeCorvaneServer server;                       // listening at once
//   server.InjectFault("PUT", ".*/end", Fault::Status(503), 2);
//   ... run the client against server.URL() ...
//   EXPECT_EQ(server.Requests("PUT", ".*/end").size(), 3);
//   EXPECT_TRUE(server.Api().Measurement(uuid)->ended);
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_corvane_api.h"
#include "tests/support/http_exchange.h"

namespace vantrel::test {

// One request as the server saw it.
struct RecordedRequest : HttpRequest {
  uint64_t id = 0;          // arrival order, from 1
  uint64_t connection = 0;  // the connection it came on, numbered from 1 in order of acceptance
  std::string client_certificate_subject;  // TLS: the client certificate's subject (RFC 2253), if any
  int status = 0;  // the status answered; 0 while in progress or when the connection was dropped
  bool finished = false;  // answered or dropped
  uint64_t body_size = 0;  // bytes of the body as received, also when the body is not kept
  std::chrono::steady_clock::time_point accepted{};  // when the connection it came on was accepted
  std::chrono::steady_clock::time_point started{};   // when the whole request had arrived
  std::chrono::steady_clock::time_point ended{};     // when it was answered or dropped
};

// What to do to a request instead of, or after, answering it normally.
struct Fault {
  std::chrono::milliseconds delay{0};  // waited first, in every case
  int status = 0;                      // answer with this status; 0: answer normally
  std::string body{};                    // the body of that answer
  std::string content_type = "application/json";
  std::optional<std::string> reason{};  // the reason phrase; default: the classic one of the status
  bool drop_connection = false;       // close the connection without any reply
  // Handle the request normally first (its effect on the server stays),
  // then answer with `status` or drop the connection.
  bool after_handling = false;

  static Fault Status(int status, std::string body = R"({"message":"injected"})");
  static Fault Delay(std::chrono::milliseconds delay);
  static Fault Drop();
  static Fault DropAfterHandling();
  // A reply with the given body, e.g. not JSON or an unusual version.
  static Fault Body(int status, std::string body, std::string content_type = "application/json");
};

class FakeCorvaneServer {
 public:
  static constexpr int kAlways = -1;

  enum class ClientCertificate {
    kNone,      // no client certificate is asked for
    kOptional,  // asked for, not required, not verified
    kRequired,  // required and verified against `client_ca`
  };
  struct Tls {
    std::filesystem::path certificate{};  // PEM server certificate (chain)
    std::filesystem::path private_key{};  // PEM key of it
    ClientCertificate client_certificate = ClientCertificate::kNone;
    std::filesystem::path client_ca{};  // PEM certificates that sign accepted client certificates
  };
  struct Options {
    std::string version = "2.9.0";
    std::optional<std::string> required_token{};  // see FakeCorvaneApi::SetRequiredToken
    std::string user_name = "fake-user";        // the name of who-am-I
    std::optional<Tls> tls{};                     // set: HTTPS
    int port = 0;                               // 0: an ephemeral port
    bool keep_chunk_blobs = true;               // false: chunks are only counted
    bool record_bodies = true;                  // false: the log keeps no request bodies
    // Bodies are checked and counted, not kept: no chunk blobs, and no
    // request log (Requests() stays empty; on_request sees every request,
    // without its body). Stream bodies are checked beside, after their 202
    // (FakeCorvaneApi's deferred checks). For long runs, such as benchmarks.
    bool counting = false;
    // Called after each request has been answered (or dropped).
    std::function<void(const RecordedRequest&)> on_request{};
  };

  FakeCorvaneServer();
  // Listens before it returns; throws std::runtime_error when it cannot.
  explicit FakeCorvaneServer(Options options);
  ~FakeCorvaneServer();  // stops
  FakeCorvaneServer(const FakeCorvaneServer&) = delete;
  FakeCorvaneServer& operator=(const FakeCorvaneServer&) = delete;

  int Port() const;
  // The server URL as the tool takes it: "http://127.0.0.1:PORT" (https with TLS).
  std::string URL() const;
  // Stops listening and ends every connection; delayed requests are
  // dropped; deferred checks are finished.
  void Stop();

  // The REST API with its data.
  FakeCorvaneApi& Api();

  // The request log, in arrival order.
  std::vector<RecordedRequest> Requests() const;
  // The requests of `method` ("" for any) whose path as sent (percent-
  // encoding kept, no query) fully matches the RE2 pattern `path_pattern`.
  std::vector<RecordedRequest> Requests(std::string_view method, std::string_view path_pattern) const;
  size_t RequestCount() const;
  void ClearRequests();
  // Bytes of all request bodies received (also in counting mode).
  uint64_t BodyBytes() const;
  // Waits until the log holds `count` finished requests (answered or
  // dropped); false when `timeout` passed first.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  // Waits until `condition` holds, testing it after every answered request
  // and every 10 ms; false when `timeout` passed first.
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;

  size_t ConnectionCount() const;     // connections accepted so far
  size_t MaxRequestsInFlight() const;  // most requests being handled at one time
  // The client certificate subject of the latest TLS request that had one.
  std::string LastClientCertificateSubject() const;

  // The next `times` requests (kAlways: all) of `method` ("" for any) whose
  // path as sent fully matches the RE2 pattern `path_pattern` get `fault`. Rules are tried in the
  // order they were added; a request takes the first that matches.
  void InjectFault(std::string method, std::string path_pattern, Fault fault, int times = 1);
  void ClearFaults();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::test

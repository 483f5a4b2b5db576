#include "platform/http/transport.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "tests/support/refusing_proxy.h"

namespace vantrel::http {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// What the server saw of one request.
struct Seen {
  std::string method;
  std::string path;
  httplib::Headers headers;  // names as sent, case-insensitive lookup
  std::string body;
  std::string remote_addr;
  int remote_port = 0;
  std::string client_cn;  // subject CN of the client certificate, if any
};

// A local server (plain or TLS) on 127.0.0.1 with an ephemeral port that
// records every request. Its routes are in place before it listens; Handle
// only swaps the handler they call, under the lock.
class LocalServer {
 public:
  explicit LocalServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {
    server_->set_keep_alive_max_count(100);  // reuse would be possible on its side
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      Seen s{req.method, req.path, req.headers, req.body, req.remote_addr, req.remote_port, {}};
      if (req.ssl) {
        if (X509* peer = SSL_get1_peer_certificate(req.ssl)) {
          char cn[256] = {};
          X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, cn, sizeof cn);
          s.client_cn = cn;
          X509_free(peer);
        }
      }
      Handler handler;
      {
        std::lock_guard lock(mu_);
        seen_.push_back(std::move(s));
        handler = handler_;
      }
      if (handler) handler(req, res);
    };
    const std::string any = ".*";
    server_->Get(any, record);
    server_->Post(any, record);
    server_->Put(any, record);
    server_->Delete(any, record);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::jthread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(10ms);
  }
  ~LocalServer() {
    Release();
    server_->stop();
  }

  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Routes every method and path to `handler`, after recording the request.
  void Handle(Handler handler) {
    std::lock_guard lock(mu_);
    handler_ = std::move(handler);
  }

  // Blocks a handler until Release (or at most 10 s).
  void Block() {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 10s, [this] { return released_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  std::vector<Seen> SeenRequests() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::string Url(std::string_view scheme, std::string_view path) const {
    return fmt::format("{}://127.0.0.1:{}{}", scheme, port_, path);
  }
  int Port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::mutex mu_;  // guards handler_, seen_ and released_
  std::condition_variable cv_;
  Handler handler_;
  std::vector<Seen> seen_;
  bool released_ = false;
  std::jthread thread_;
};

// A TCP socket bound to a free port on 127.0.0.1; the port goes to `port`.
int BindLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A TCP port on 127.0.0.1 that accepts connections (the kernel completes the
// handshake) but never reads or answers. With `listen` off, nobody listens.
class SilentPort {
 public:
  explicit SilentPort(bool listening) {
    fd_ = BindLoopback(port_);
    if (listening) {
      listen(fd_, 8);
    } else {
      close(fd_);
      fd_ = -1;
    }
  }
  ~SilentPort() {
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A plain TCP server that answers each connection with one fixed reply and
// records the request's head and body exactly as they came.
class RawServer {
 public:
  struct Request {
    std::string head;
    std::string body;
  };
  explicit RawServer(std::string reply) : reply_(std::move(reply)) {
    fd_ = BindLoopback(port_);
    listen(fd_, 8);
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  }
  ~RawServer() {
    thread_.request_stop();
    thread_.join();
    close(fd_);
  }
  std::string Url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }
  int Port() const { return port_; }
  std::vector<Request> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  // Waits up to 100 ms for the socket to become readable.
  static bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 100) == 1;
  }
  void Serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (!Readable(fd_)) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string data;
      Request r;
      auto deadline = Clock::now() + 5s;
      size_t want = std::string::npos;
      char buf[65536];
      while (Clock::now() < deadline && !stop.stop_requested()) {
        if (want == std::string::npos) {
          if (size_t end = data.find("\r\n\r\n"); end != std::string::npos) {
            r.head = data.substr(0, end + 4);
            want = end + 4;
            if (size_t cl = r.head.find("Content-Length: "); cl != std::string::npos) {
              want += std::stoul(r.head.substr(cl + 16));
            }
          }
        }
        if (want != std::string::npos && data.size() >= want) break;
        if (!Readable(c)) continue;
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
      }
      if (want != std::string::npos) r.body = data.substr(r.head.size());
      {
        std::lock_guard lock(mu_);
        seen_.push_back(std::move(r));
      }
      (void)!write(c, reply_.data(), reply_.size());
      close(c);
    }
  }

  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;  // guards seen_
  std::vector<Request> seen_;
  std::jthread thread_;
};

// Self-signed certificates made with the openssl tool in a directory of
// their own.
class Certificates {
 public:
  Certificates() {
    char tmpl[] = "/tmp/vantrel-http-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    Make("server", "localhost");
    Make("client", "vantrel-client");
    Make("other", "other");
  }
  ~Certificates() { std::filesystem::remove_all(dir_); }
  std::string Cert(std::string_view name) const { return (dir_ / (std::string(name) + ".crt")).string(); }
  std::string Key(std::string_view name) const { return (dir_ / (std::string(name) + ".key")).string(); }
  std::filesystem::path Dir() const { return dir_; }

 private:
  void Make(std::string_view name, std::string_view cn) {
    std::string cmd = fmt::format(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN={} -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout {} -out {} >/dev/null 2>&1",
        cn, Key(name), Cert(name));
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  std::filesystem::path dir_;
};

// A TLS server with the given certificate that records the ALPN protocols
// offered and, with `client_ca`, requires a client certificate signed by it.
// `max_version` (e.g. TLS1_2_VERSION) caps the protocol; 0: OpenSSL's own.
std::unique_ptr<httplib::Server> TlsServer(const Certificates& certs, std::vector<std::string>* alpn,
                                           const std::string& client_ca = "", int max_version = 0) {
  return std::make_unique<httplib::SSLServer>([&certs, alpn, client_ca, max_version](SSL_CTX& ctx) {
    if (max_version != 0 && SSL_CTX_set_max_proto_version(&ctx, max_version) != 1) return false;
    if (SSL_CTX_use_certificate_chain_file(&ctx, certs.Cert("server").c_str()) != 1) return false;
    if (SSL_CTX_use_PrivateKey_file(&ctx, certs.Key("server").c_str(), SSL_FILETYPE_PEM) != 1) return false;
    if (!client_ca.empty()) {
      SSL_CTX_load_verify_locations(&ctx, client_ca.c_str(), nullptr);
      SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    SSL_CTX_set_alpn_select_cb(
        &ctx,
        [](SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in, unsigned inlen,
           void* arg) {
          auto* offered = static_cast<std::vector<std::string>*>(arg);
          for (unsigned i = 0; i < inlen; i += 1 + in[i]) {
            offered->emplace_back(reinterpret_cast<const char*>(in + i + 1), in[i]);
          }
          static const unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
          return SSL_select_next_proto(const_cast<unsigned char**>(out), outlen, kHttp11, sizeof kHttp11, in,
                                       inlen) == OPENSSL_NPN_NEGOTIATED
                     ? SSL_TLSEXT_ERR_OK
                     : SSL_TLSEXT_ERR_NOACK;
        },
        alpn);
    return true;
  });
}

FailureKind KindOf(const Error& err) {
  const TransportError* te = As<TransportError>(err);
  return te ? te->kind : FailureKind::kProtocol;
}

// The transport's payload of a failure; a default one for another error.
TransportError PayloadOf(const Error& err) {
  const TransportError* te = As<TransportError>(err);
  return te ? *te : TransportError{FailureKind::kProtocol};
}

Request Req(std::string method, std::string url) {
  Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  return r;
}

Options LocalAddress(std::string addr) {
  Options o;
  o.local_address = std::move(addr);
  return o;
}

Options Insecure() {
  Options o;
  o.insecure_skip_verify = true;
  return o;
}

std::shared_ptr<const std::string> Body(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

TEST(TransportTest, SendsExactlyTheGivenHeadersAndBody) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  std::string host = fmt::format("Host: 127.0.0.1:{}\r\n", server.Port());

  // Over 1 MB, where libcurl would add "Expect: 100-continue" by itself, and
  // with bytes a form encoder would touch.
  std::string big(1'500'000, 'x');
  big[10] = '\0';
  big[11] = '&';
  Request post = Req("POST", server.Url("/api/v2/upload?x=1"));
  post.headers.Add("X-Corvane-Token", "operation");
  post.headers.Add("X-Empty", "");
  post.headers.Add("Content-Length", "3");  // the transport's own
  post.headers.Add("X-Corvane-Token", "default");
  post.body = Body(big);
  Request get = Req("GET", server.Url("/api/v1/version"));
  Request put = Req("PUT", server.Url("/api/x"));  // no body
  Request del = Req("DELETE", server.Url("/api/y"));
  Request typed = Req("PATCH", server.Url("/api/z"));
  typed.headers.Add("Content-Type", "application/json");
  typed.headers.Add("Accept", "application/json; charset=utf-8");
  typed.body = Body("{}\n");

  for (const Request* r : {&post, &get, &put, &del, &typed}) {
    auto rsp = Do(Context::Background(), *r, Options{});
    ASSERT_TRUE(rsp) << rsp.error().Message();
    EXPECT_EQ(rsp->status_code, 200);
  }
  auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].head, "POST /api/v2/upload?x=1 HTTP/1.1\r\n" + host +
                              "X-Corvane-Token: operation\r\nX-Empty:\r\nX-Corvane-Token: default\r\n"
                              "Content-Length: 1500000\r\n\r\n");
  EXPECT_EQ(seen[0].body, big);
  EXPECT_EQ(seen[1].head, "GET /api/v1/version HTTP/1.1\r\n" + host + "\r\n");
  EXPECT_EQ(seen[2].head, "PUT /api/x HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(seen[3].head, "DELETE /api/y HTTP/1.1\r\n" + host + "\r\n");
  EXPECT_EQ(seen[4].head, "PATCH /api/z HTTP/1.1\r\n" + host +
                              "Content-Type: application/json\r\nAccept: application/json; charset=utf-8\r\n"
                              "Content-Length: 3\r\n\r\n");
  EXPECT_EQ(seen[4].body, "{}\n");
}

TEST(TransportTest, KeepsTheReasonPhraseAsSent) {
  for (auto [line, reason, status] :
       {std::tuple{"HTTP/1.1 409 Already There", "Already There", "409 Already There"},
        std::tuple{"HTTP/1.1 503", "", "503 Service Unavailable"}}) {
    RawServer server(std::string(line) + "\r\nContent-Length: 2\r\n\r\n{}");
    auto rsp = Do(Context::Background(), Req("GET", server.Url("/")), Options{});
    ASSERT_TRUE(rsp) << rsp.error().Message();
    EXPECT_EQ(rsp->reason, reason);
    EXPECT_EQ(rsp->Status(), status);
    EXPECT_EQ(rsp->body, "{}");
  }
}

TEST(TransportTest, ReadsStatusHeadersAndBinaryBodyAndFollowsNoRedirect) {
  LocalServer server;
  std::string binary("a\0b\xff", 4);
  server.Handle([&binary](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/moved") {
      res.status = 302;
      res.set_header("Location", "/elsewhere");
      return;
    }
    res.status = 404;
    res.set_header("X-Request-Id", "r-1");
    res.set_content(binary, "application/problem+json");
  });

  auto rsp = Do(Context::Background(), Req("GET", server.Url("http", "/missing")), Options{});
  ASSERT_TRUE(rsp) << rsp.error().Message();
  EXPECT_EQ(rsp->status_code, 404);
  EXPECT_EQ(rsp->reason, "Not Found");
  EXPECT_EQ(rsp->Status(), "404 Not Found");
  EXPECT_EQ(rsp->proto, "HTTP/1.1");
  EXPECT_EQ(rsp->headers.Get("content-type"), "application/problem+json");
  EXPECT_EQ(rsp->headers.Get("x-request-ID"), "r-1");
  EXPECT_EQ(rsp->body, binary);

  auto moved = Do(Context::Background(), Req("GET", server.Url("http", "/moved")), Options{});
  ASSERT_TRUE(moved) << moved.error().Message();
  EXPECT_EQ(moved->status_code, 302);
  EXPECT_EQ(moved->headers.Get("Location"), "/elsewhere");
  EXPECT_EQ(server.SeenRequests().size(), 2u);  // the redirect was not followed

  Options small;
  small.max_reply_body = 3;
  auto big = Do(Context::Background(), Req("GET", server.Url("http", "/missing")), small);
  ASSERT_FALSE(big);
  EXPECT_EQ(KindOf(big.error()), FailureKind::kTooLarge);
}

TEST(TransportTest, EveryRequestUsesANewConnection) {
  LocalServer server;
  server.Handle(
      [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  for (int i = 0; i < 3; ++i) {
    auto rsp = Do(Context::Background(), Req("GET", server.Url("http", "/api/v1/version")), Options{});
    ASSERT_TRUE(rsp) << rsp.error().Message();
  }
  std::set<int> ports;
  for (const Seen& s : server.SeenRequests()) ports.insert(s.remote_port);
  EXPECT_EQ(ports.size(), 3u);
}

TEST(TransportTest, ContextEndAbortsARequestInFlight) {
  LocalServer slow;
  slow.Handle([&slow](const httplib::Request&, httplib::Response& res) {
    slow.Block();
    res.set_content("late", "text/plain");
  });
  SilentPort silent(true);  // a TLS handshake that never completes

  struct Case {
    std::string name;
    std::string url;
    bool deadline;  // ended by a deadline instead of a cancel
  };
  for (const Case& c : {Case{"reply", slow.Url("http", "/slow"), false},
                        Case{"handshake", fmt::format("https://127.0.0.1:{}/", silent.Port()), false},
                        Case{"deadline", slow.Url("http", "/slow"), true}}) {
    SCOPED_TRACE(c.name);
    auto [ctx, cancel] =
        c.deadline ? WithTimeout(Context::Background(), 200ms) : WithCancel(Context::Background());
    std::jthread canceller([&cancel, &c] {
      std::this_thread::sleep_for(200ms);
      if (!c.deadline) cancel();
    });
    auto t0 = Clock::now();
    auto rsp = Do(ctx, Req("POST", c.url), Options{});
    auto took = Clock::now() - t0;
    ASSERT_FALSE(rsp);
    EXPECT_LT(took, 1s);
    EXPECT_EQ(KindOf(rsp.error()), FailureKind::kCanceled);
    const Error& want = c.deadline ? kErrDeadlineExceeded : kErrCanceled;
    EXPECT_TRUE(Is(rsp.error(), want)) << rsp.error().Message();
    EXPECT_EQ(rsp.error().Message(), fmt::format("Post \"{}\": {}", c.url, want.Message()));
  }

  // A context that has already ended sends nothing.
  auto [done, cancel] = WithCancel(Context::Background());
  cancel();
  auto rsp = Do(done, Req("GET", slow.Url("http", "/never")), Options{});
  ASSERT_FALSE(rsp);
  EXPECT_TRUE(Is(rsp.error(), kErrCanceled));
  slow.Release();
  EXPECT_EQ(slow.SeenRequests().size(), 2u);
}

TEST(TransportTest, FailuresNameTheirCause) {
  LocalServer slow;
  slow.Handle([&slow](const httplib::Request&, httplib::Response&) { slow.Block(); });
  SilentPort silent(true);
  SilentPort refused(false);

  Options overall;
  overall.timeout = 300ms;
  Options handshake;
  handshake.connect_timeout = 5s;
  handshake.tls_handshake_timeout = 300ms;
  std::string refused_url = fmt::format("http://user:secret@127.0.0.1:{}/api", refused.Port());

  struct Case {
    std::string name;
    std::string url;
    Options opts;
    FailureKind kind;
    std::string text;
  };
  for (const Case& c : {
           Case{"refused",
                refused_url,
                {},
                FailureKind::kConnectionRefused,
                fmt::format("Get \"http://user:xxxxx@127.0.0.1:{0}/api\": connect to 127.0.0.1:{0}: "
                            "connection refused",
                            refused.Port())},
           Case{"overall time-out", slow.Url("http", "/slow"), overall, FailureKind::kTimeout,
                fmt::format("Get \"{}\": request timeout exceeded", slow.Url("http", "/slow"))},
           Case{"handshake time-out", fmt::format("https://127.0.0.1:{}/", silent.Port()), handshake,
                FailureKind::kTimeout,
                fmt::format("Get \"https://127.0.0.1:{}/\": tls handshake timeout", silent.Port())},
           Case{"no scheme",
                "",
                {},
                FailureKind::kInvalidRequest,
                "Get \"\": unsupported protocol scheme \"\""},
           Case{
               "bad local address", slow.Url("http", "/"), LocalAddress("eth0"), FailureKind::kInvalidRequest,
               fmt::format("Get \"{}\": local address \"eth0\" is not an IP address", slow.Url("http", "/"))},
       }) {
    SCOPED_TRACE(c.name);
    auto t0 = Clock::now();
    auto rsp = Do(Context::Background(), Req("GET", c.url), c.opts);
    ASSERT_FALSE(rsp);
    EXPECT_LT(Clock::now() - t0, 2s);
    EXPECT_EQ(KindOf(rsp.error()), c.kind);
    EXPECT_EQ(rsp.error().Message(), c.text);
  }
  slow.Release();
}

TEST(TransportTest, RefusesHeadersThatWouldBreakTheMessageWithoutShowingValues) {
  LocalServer server;
  server.Handle([](const httplib::Request&, httplib::Response&) {});
  struct Case {
    std::string name;
    std::string header;
    std::string value;
    std::string text;
  };
  for (const Case& c : {Case{"crlf in value", "X-Corvane-Token", "secret\r\nX-Evil: 1",
                             "invalid value of header \"X-Corvane-Token\""},
                        Case{"nul in value", "X-Corvane-Token", std::string("secret\0", 7),
                             "invalid value of header \"X-Corvane-Token\""},
                        Case{"name with blank", "X Token", "secret", "invalid header field name"},
                        Case{"empty name", "", "secret", "invalid header field name"}}) {
    SCOPED_TRACE(c.name);
    Request r = Req("GET", server.Url("http", "/"));
    r.headers.Add(c.header, c.value);
    auto rsp = Do(Context::Background(), r, Options{});
    ASSERT_FALSE(rsp);
    EXPECT_EQ(KindOf(rsp.error()), FailureKind::kInvalidRequest);
    EXPECT_EQ(rsp.error().Message(), fmt::format("Get \"{}\": {}", server.Url("http", "/"), c.text));
  }
  auto bad_method = Do(Context::Background(), Req("GE T", server.Url("http", "/")), Options{});
  ASSERT_FALSE(bad_method);
  EXPECT_EQ(KindOf(bad_method.error()), FailureKind::kInvalidRequest);
  EXPECT_TRUE(server.SeenRequests().empty());
}

TEST(TransportTest, ConnectsFromTheGivenLocalAddress) {
  LocalServer server;
  server.Handle([](const httplib::Request&, httplib::Response&) {});
  // The whole of 127.0.0.0/8 is on the loopback interface.
  auto rsp = Do(Context::Background(), Req("GET", server.Url("http", "/")), LocalAddress("127.0.0.2"));
  ASSERT_TRUE(rsp) << rsp.error().Message();
  ASSERT_EQ(server.SeenRequests().size(), 1u);
  EXPECT_EQ(server.SeenRequests()[0].remote_addr, "127.0.0.2");
}

// The environment's proxy is used for other hosts, never for loopback.
TEST(TransportTest, ProxyFromTheEnvironment) {
  LocalServer proxy;
  proxy.Handle(
      [](const httplib::Request&, httplib::Response& res) { res.set_content("via proxy", "text/plain"); });
  LocalServer direct;
  direct.Handle(
      [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
  setenv("HTTP_PROXY", fmt::format("127.0.0.1:{}", proxy.Port()).c_str(), 1);
  setenv("NO_PROXY", "", 1);
  setenv("no_proxy", "", 1);

  // upload.example is never resolved: the proxy at 127.0.0.1 receives the request.
  auto via = Do(Context::Background(), Req("GET", "http://upload.example/api/v1/version"), Options{});
  auto loop = Do(Context::Background(), Req("GET", direct.Url("http", "/api/v1/version")), Options{});
  unsetenv("HTTP_PROXY");
  ASSERT_TRUE(via) << via.error().Message();
  EXPECT_EQ(via->body, "via proxy");
  ASSERT_EQ(proxy.SeenRequests().size(), 1u);
  EXPECT_THAT(proxy.SeenRequests()[0].path, HasSubstr("/api/v1/version"));
  EXPECT_EQ(proxy.SeenRequests()[0].headers.find("Host")->second, "upload.example");
  ASSERT_TRUE(loop) << loop.error().Message();
  EXPECT_EQ(loop->body, "direct");
}

class TlsTest : public ::testing::Test {
 protected:
  Certificates certs_;
};

TEST_F(TlsTest, SelfSignedServerNeedsSkippingAndIsOfferedHttp2) {
  std::vector<std::string> alpn;
  LocalServer server(TlsServer(certs_, &alpn));
  server.Handle(
      [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });

  auto refused = Do(Context::Background(), Req("GET", server.Url("https", "/")), Options{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(KindOf(refused.error()), FailureKind::kTls);
  EXPECT_THAT(refused.error().Message(), HasSubstr("tls"));
  EXPECT_THAT(refused.error().Message(), HasSubstr("certificate"));

  auto rsp = Do(Context::Background(), Req("GET", server.Url("https", "/")), Insecure());
  ASSERT_TRUE(rsp) << rsp.error().Message();
  EXPECT_EQ(rsp->body, "secure");
  EXPECT_THAT(alpn, ::testing::Contains("h2"));
  EXPECT_EQ(server.SeenRequests().size(), 1u);
}

TEST_F(TlsTest, ClientCertificateReachesTheServer) {
  std::vector<std::string> alpn;
  LocalServer server(TlsServer(certs_, &alpn, certs_.Cert("client")));
  server.Handle([](const httplib::Request&, httplib::Response&) {});

  auto cert = LoadClientCertificate(certs_.Cert("client"), certs_.Key("client"));
  ASSERT_TRUE(cert) << cert.error().Message();
  Options with = Insecure();
  with.client_certificate = *cert;
  auto rsp = Do(Context::Background(), Req("GET", server.Url("https", "/")), with);
  ASSERT_TRUE(rsp) << rsp.error().Message();
  ASSERT_EQ(server.SeenRequests().size(), 1u);
  EXPECT_EQ(server.SeenRequests()[0].client_cn, "vantrel-client");

  auto without = Do(Context::Background(), Req("GET", server.Url("https", "/")), Insecure());
  // Under TLS 1.3 the refusal may come only once the request is on its way,
  // so the failure is not always one of the handshake.
  ASSERT_FALSE(without);
  EXPECT_EQ(server.SeenRequests().size(), 1u);
}

TEST_F(TlsTest, ClientCertificateThatCannotBeLoadedIsAnError) {
  std::string garbage = (certs_.Dir() / "garbage.pem").string();
  std::ofstream(garbage) << "not a pem file\n";
  struct Case {
    std::string name;
    std::string cert;
    std::string key;
    std::string text;
  };
  for (const Case& c : {
           Case{"missing certificate", certs_.Cert("absent"), certs_.Key("client"),
                fmt::format("cannot open client certificate file '{}': No such file or directory",
                            certs_.Cert("absent"))},
           Case{"no key path", certs_.Cert("client"), "",
                "cannot open client private key file '': No such file or directory"},
           Case{"not a certificate", garbage, certs_.Key("client"),
                fmt::format("client certificate file '{}' holds no PEM certificate", garbage)},
           Case{"not a key", certs_.Cert("client"), certs_.Cert("client"),
                fmt::format("client private key file '{}' holds no unencrypted PEM private key",
                            certs_.Cert("client"))},
           Case{"key of another certificate", certs_.Cert("client"), certs_.Key("other"),
                fmt::format("client private key '{}' does not belong to the certificate '{}'",
                            certs_.Key("other"), certs_.Cert("client"))},
       }) {
    SCOPED_TRACE(c.name);
    auto cert = LoadClientCertificate(c.cert, c.key);
    ASSERT_FALSE(cert);
    EXPECT_EQ(cert.error().Message(), c.text);
  }
}

// Failures that the same request meets again however often it is sent are
// told from those that may pass, by what libcurl and the server's TLS alerts
// say rather than by texts.
TEST_F(TlsTest, RefusalsThatNoRetryMendsAreTold) {
  std::vector<std::string> alpn;
  LocalServer tls13(TlsServer(certs_, &alpn, certs_.Cert("client")));
  LocalServer tls12(TlsServer(certs_, &alpn, certs_.Cert("client"), TLS1_2_VERSION));
  LocalServer plain;  // speaks no TLS
  for (LocalServer* s : {&tls13, &tls12, &plain}) {
    s->Handle([](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  }
  auto other = LoadClientCertificate(certs_.Cert("other"), certs_.Key("other"));
  ASSERT_TRUE(other) << other.error().Message();
  Options with_other = Insecure();
  with_other.client_certificate = *other;
  test::RefusingProxy asking(407, "Proxy Authentication Required");
  test::RefusingProxy rejecting(401, "Unauthorized");
  test::RefusingProxy forbidding(403, "Forbidden");
  test::RefusingProxy failing(502, "Bad Gateway");
  setenv("NO_PROXY", "", 1);
  setenv("no_proxy", "", 1);

  struct Case {
    std::string name;
    std::string url;
    Options options;
    std::string proxy;  // HTTPS_PROXY and HTTP_PROXY, if any
    FailureKind kind;
    Refusal refusal;
    std::string detail;  // the payload's, when it is fixed
  };
  const std::vector<Case> cases = {
      {"untrusted server certificate", tls13.Url("https", "/"), Options{}, "", FailureKind::kTls,
       Refusal::kServerCertificate,
       "tls: server certificate not accepted: SSL certificate problem: self-signed certificate"},
      {"no client certificate, TLS 1.3", tls13.Url("https", "/"), Insecure(), "", FailureKind::kTls,
       Refusal::kClientCertificate, "tls: the server requires a client certificate"},
      {"no client certificate, TLS 1.2", tls12.Url("https", "/"), Insecure(), "", FailureKind::kTls,
       Refusal::kClientCertificate, "tls: the server requires a client certificate"},
      {"client certificate of another issuer", tls13.Url("https", "/"), with_other, "", FailureKind::kTls,
       Refusal::kClientCertificate, "tls: the server refused the client certificate (unknown CA)"},
      {"https to a server without TLS", plain.Url("https", "/"), Insecure(), "", FailureKind::kTls, Refusal::kNone, ""},
      {"proxy wants credentials for the tunnel", "https://upload.example/", Options{}, asking.URL(),
       FailureKind::kConnect, Refusal::kProxy,
       "proxy " + asking.URL() + " refused the tunnel: 407 Proxy Authentication Required"},
      {"proxy refuses the credentials for the tunnel", "https://upload.example/", Options{}, rejecting.URL(),
       FailureKind::kConnect, Refusal::kProxy, "proxy " + rejecting.URL() + " refused the tunnel: 401 Unauthorized"},
      {"proxy wants credentials for a plain request", "http://upload.example/", Options{}, asking.URL(),
       FailureKind::kConnect, Refusal::kProxy,
       "proxy " + asking.URL() + " refused the request: 407 Proxy Authentication Required"},
      {"proxy cannot reach the server", "https://upload.example/", Options{}, failing.URL(), FailureKind::kProtocol,
       Refusal::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"HTTPS_PROXY", "HTTP_PROXY"}) {
      if (c.proxy.empty()) {
        unsetenv(name);
      } else {
        setenv(name, c.proxy.c_str(), 1);
      }
    }
    auto rsp = Do(Context::Background(), Req("GET", c.url), c.options);
    ASSERT_FALSE(rsp);
    TransportError te = PayloadOf(rsp.error());
    EXPECT_EQ(te.kind, c.kind) << rsp.error().Message();
    EXPECT_EQ(te.refusal, c.refusal) << rsp.error().Message();
    if (!c.detail.empty()) {
      EXPECT_EQ(te.detail, c.detail);
    }
    EXPECT_THAT(rsp.error().Message(), ::testing::EndsWith(": " + te.detail));
  }
  // A plain proxy's 403 is not told from the server's, which it forwards: a reply.
  setenv("HTTP_PROXY", forbidding.URL().c_str(), 1);
  auto forbidden = Do(Context::Background(), Req("GET", "http://upload.example/"), Options{});
  unsetenv("HTTPS_PROXY");
  unsetenv("HTTP_PROXY");
  ASSERT_TRUE(forbidden) << forbidden.error().Message();
  EXPECT_EQ(forbidden->status_code, 403);
  EXPECT_EQ(asking.RequestLines(),
            (std::vector<std::string>{"CONNECT upload.example:443 HTTP/1.1", "GET http://upload.example/ HTTP/1.1"}));
}

// SSL_CERT_FILE names the trust store instead of the system's, as it does
// for OpenSSL's own tools; one that cannot be read refuses every server.
TEST_F(TlsTest, TrustStoreFromTheEnvironment) {
  std::vector<std::string> alpn;
  LocalServer server(TlsServer(certs_, &alpn));
  server.Handle([](const httplib::Request&, httplib::Response& res) { res.set_content("trusted", "text/plain"); });

  setenv("SSL_CERT_FILE", certs_.Cert("server").c_str(), 1);
  auto trusted = Do(Context::Background(), Req("GET", server.Url("https", "/")), Options{});
  setenv("SSL_CERT_FILE", (certs_.Dir() / "absent.pem").c_str(), 1);
  auto unreadable = Do(Context::Background(), Req("GET", server.Url("https", "/")), Options{});
  unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(trusted) << trusted.error().Message();
  EXPECT_EQ(trusted->body, "trusted");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(PayloadOf(unreadable.error()).refusal, Refusal::kServerCertificate) << unreadable.error().Message();
}

}  // namespace
}  // namespace vantrel::http

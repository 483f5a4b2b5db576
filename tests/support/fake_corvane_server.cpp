#include "tests/support/fake_corvane_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <re2/re2.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace vantrel::test {

namespace {

// The number of the connection that the current thread serves, and when
// it was accepted.
thread_local uint64_t t_connection = 0;
// A worker of ConnectionThreads sets both values before it serves anything and Record reads them,
// so all requests of one keep-alive connection carry the same number and time.
thread_local std::chrono::steady_clock::time_point t_accepted{};

// Headers that the HTTP library adds to every request it hands over.
constexpr std::string_view kLibraryHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};

// The port in host byte order. The -1 for other address families, such as Unix sockets, matches no
// real port, so FindServerSocket passes over them.
int PortOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return -1;
}

// The server side socket of the connection between the two ports; the HTTP
// library does not hand it to request handlers.
int FindServerSocket(int local_port, int remote_port) {
  // Lists the open descriptors of this process by number, which works on Linux only; elsewhere the
  // result is -1 and callers do nothing.
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which are not numbers.
    if (end == e->d_name || *end != '\0') continue;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_len = sizeof local;
    socklen_t peer_len = sizeof peer;
    // Plain files and pipes fail here, and a listening socket fails at getpeername because it has
    // no peer.
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_len) != 0) continue;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
    // The order of the ports matters when the client lives in the same process. With the server on
    // 40000 and the client on 51000, the server's end is local 40000 and peer 51000, while the
    // client's end has them the other way round and is not taken.
    if (PortOf(local) == local_port && PortOf(peer) == remote_port) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

int SocketOf(const httplib::Request& req) {
  if (req.ssl != nullptr) return SSL_get_fd(req.ssl);
  return FindServerSocket(req.local_port, req.remote_port);
}

// Ends the connection of `req` at once: the client reads the end of the
// stream; what the library writes afterwards fails.
void CloseConnection(const httplib::Request& req) {
  int fd = SocketOf(req);
  // Shuts the socket down but does not close it: the library still owns the descriptor, and
  // closing it here would let its number be reused while the library goes on using it.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Writes `bytes` as the whole reply of `req` and closes the connection; used
// where the library would word the status line differently.
void WriteRawReply(const httplib::Request& req, const std::string& bytes) {
  int fd = SocketOf(req);
  if (fd < 0) return;
  if (req.ssl != nullptr) {
    // Under TLS the bytes must go through the session; plain bytes on the socket would not be
    // valid TLS records.
    SSL_write(const_cast<SSL*>(req.ssl), bytes.data(), static_cast<int>(bytes.size()));
  } else {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
      // gone away into an error return instead of SIGPIPE.
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }
  ::shutdown(fd, SHUT_RDWR);
}

// The subject of the peer's certificate, or "" for plain HTTP or a client without one. The
// certificate is a borrowed reference and is not freed; the text belongs to the BIO, so it is
// copied before BIO_free.
std::string ClientCertificateSubject(const httplib::Request& req) {
  if (req.ssl == nullptr) return "";
  X509* cert = SSL_get0_peer_certificate(req.ssl);
  if (cert == nullptr) return "";
  BIO* bio = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(bio, X509_get_subject_name(cert), 0, XN_FLAG_RFC2253);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string subject(data, static_cast<size_t>(n));
  BIO_free(bio);
  return subject;
}

// Tells whether Handle must write the reply itself. Fault::Status(413) needs it for its phrase,
// and Fault::Body with an empty content type needs it to leave the header out.
bool NeedsRawReply(const Fault& fault) {
  // The library gives every body a Content-Type, words these statuses
  // differently from the classic phrases, and knows no phrase for
  // unregistered codes.
  if (fault.reason || (fault.content_type.empty() && !fault.body.empty())) return true;
  return fault.status == 413 || fault.status == 414 || fault.status == 416 ||
         ClassicReasonPhrase(fault.status).empty();
}

// Builds the full reply text. Fault::Status(413) with its default body gives a Content-Type of
// application/json and a Content-Length of 22. Connection: close fits WriteRawReply, which shuts
// the socket down afterwards.
std::string RawReply(const Fault& fault) {
  std::string reason = fault.reason.value_or(std::string(ClassicReasonPhrase(fault.status)));
  std::string out = "HTTP/1.1 " + std::to_string(fault.status) + " " + reason + "\r\n";
  if (!fault.content_type.empty()) out += "Content-Type: " + fault.content_type + "\r\n";
  out += "Content-Length: " + std::to_string(fault.body.size()) + "\r\nConnection: close\r\n\r\n";
  return out + fault.body;
}

// One InjectFault call. An empty method matches any method; the pattern is held by pointer because
// an RE2 can be neither copied nor moved.
struct FaultRule {
  std::string method;
  std::unique_ptr<RE2> path;
  Fault fault;
  int remaining;  // kAlways: never used up
};

}  // namespace

Fault Fault::Status(int status, std::string body) {
  Fault f;
  f.status = status;
  f.body = std::move(body);
  return f;
}

// The status stays 0, so after the wait the API answers as usual.
Fault Fault::Delay(std::chrono::milliseconds delay) {
  Fault f;
  f.delay = delay;
  return f;
}

// The API never sees a request dropped this way; DropAfterHandling lets it act first.
Fault Fault::Drop() {
  Fault f;
  f.drop_connection = true;
  return f;
}

Fault Fault::DropAfterHandling() {
  Fault f = Drop();
  f.after_handling = true;
  return f;
}

// An empty content_type sends the body with no Content-Type header at all, by way of RawReply.
Fault Fault::Body(int status, std::string body, std::string content_type) {
  Fault f = Status(status, std::move(body));
  f.content_type = std::move(content_type);
  return f;
}

// Connection threads use mu, which is declared after listener and so destroyed before it. Stop
// must therefore have joined the listener before the members go away.
struct FakeCorvaneServer::Impl {
  // options is declared before api, so it already holds the moved values when api's arguments read
  // them. Counting switches chunk blobs off even when keep_chunk_blobs is set.
  explicit Impl(Options o)
      : options(std::move(o)),
        api(options.version, options.user_name, options.keep_chunk_blobs && !options.counting, options.counting) {
    api.SetRequiredToken(options.required_token);
  }

  void Start();
  void WarmUp();
  void Stop();
  void Handle(const httplib::Request& req, httplib::Response& res);
  RecordedRequest Record(const httplib::Request& req);
  void Finish(RecordedRequest& request, int status);
  std::optional<Fault> TakeFault(const std::string& method, const std::string& path);
  // Waits `delay`; false when the server stops first.
  bool Sleep(std::chrono::milliseconds delay);

  Options options;
  FakeCorvaneApi api;
  std::unique_ptr<httplib::Server> server;
  std::jthread listener;
  // Written in Start before the listener thread exists and not changed later, which is why it is
  // read without mu.
  int port = 0;

  mutable std::mutex mu;  // guards everything below
  // Notified by Finish and Stop; Sleep, WaitForRequests and WaitFor wait on it. It is mutable,
  // like mu, because const methods wait too.
  mutable std::condition_variable changed;
  std::vector<RecordedRequest> log;
  uint64_t next_id = 1;
  std::list<FaultRule> faults;
  size_t connections = 0;
  size_t in_flight = 0;
  size_t max_in_flight = 0;
  // Counts dropped requests too; WaitFor compares it to notice progress.
  size_t answered = 0;
  uint64_t body_bytes = 0;
  std::string last_subject;
  bool warming_up = true;  // the warm-up request is not reported
  bool stopping = false;
  bool stopped = false;
};

namespace {

// Runs every connection on a thread of its own, so that concurrent clients
// are never queued behind each other, and counts the connections.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  // Both references point into Impl, which has to outlive the queue.
  ConnectionThreads(std::mutex& mu, size_t& connections) : mu_(mu), connections_(connections) {}

  void enqueue(std::function<void()> fn) override {
    // Taken before any lock, so time spent waiting for a lock does not shift the acceptance time.
    const auto accepted = std::chrono::steady_clock::now();
    uint64_t id;
    {
      std::lock_guard lock(mu_);
      id = ++connections_;
    }
    std::lock_guard lock(threads_mu_);
    // done is set as a worker's last step, so these joins are short. Without this the list would
    // grow with every connection until shutdown.
    threads_.remove_if([](const Worker& w) { return w.done->load(); });  // joins finished ones
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back(Worker{done, std::jthread([fn = std::move(fn), id, accepted, done] {
                                t_connection = id;
                                t_accepted = accepted;
                                fn();
                                done->store(true);
                              })});
  }

  // Waits for every connection to end. Request handlers take mu_ but not threads_mu_, so holding
  // this lock while joining does not block them.
  void shutdown() override {
    std::lock_guard lock(threads_mu_);
    threads_.clear();  // joins
  }

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex& mu_;
  size_t& connections_;
  std::mutex threads_mu_;  // guards threads_
  std::list<Worker> threads_;
};

}  // namespace

// Throws std::runtime_error when the certificate or key is unusable, the port cannot be bound or
// the accept loop does not come up. The constructor passes the exception on.
void FakeCorvaneServer::Impl::Start() {
  // A client that goes away while the server writes must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  if (options.tls) {
    Tls tls = *options.tls;
    // Returning false from this callback makes is_valid() false, which ends in the exception
    // below.
    server = std::make_unique<httplib::SSLServer>([tls](SSL_CTX& ctx) {
      if (SSL_CTX_use_certificate_chain_file(&ctx, tls.certificate.c_str()) != 1) return false;
      if (SSL_CTX_use_PrivateKey_file(&ctx, tls.private_key.c_str(), SSL_FILETYPE_PEM) != 1) return false;
      if (SSL_CTX_check_private_key(&ctx) != 1) return false;
      switch (tls.client_certificate) {
        case ClientCertificate::kNone:
          SSL_CTX_set_verify(&ctx, SSL_VERIFY_NONE, nullptr);
          break;
        case ClientCertificate::kOptional:
          // The callback accepts whatever certificate is presented, and without the
          // fail-if-missing flag a client may present none. That lets the subject be recorded
          // without any verification.
          SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
          break;
        case ClientCertificate::kRequired:
          if (SSL_CTX_load_verify_locations(&ctx, tls.client_ca.c_str(), nullptr) != 1) return false;
          // Only tells clients which issuers are accepted; the verification itself uses the
          // locations loaded above.
          SSL_CTX_set_client_CA_list(&ctx, SSL_load_client_CA_file(tls.client_ca.c_str()));
          // SSL_VERIFY_PEER alone would let a client through that sends no certificate.
          SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
          break;
      }
      return true;
    });
  } else {
    server = std::make_unique<httplib::Server>();
  }
  if (!server->is_valid()) throw std::runtime_error("fake corvane server: invalid TLS certificate or key");

  // The library takes ownership of the queue and shuts it down when the accept loop ends, so
  // joining the listener also waits for the connection threads.
  server->new_task_queue = [this] { return new ConnectionThreads(mu, connections); };
  server->set_keep_alive_timeout(1);  // bounds how long Stop waits for idle connections
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  // Every path goes to the one handler, so unknown routes are recorded and answered by the API
  // too.
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Patch(".*", handler);
  server->Delete(".*", handler);
  server->Options(".*", handler);
  // An exception in a handler becomes a 500 that carries its text, so a test sees the cause in the
  // reply.
  server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    res.status = 500;
    res.set_content(nlohmann::json{{"message", "fake server failure: " + what}}.dump(), "application/json");
  });

  // Port 0 lets the system choose. A failed bind yields a value of 0 or less in either branch.
  if (options.port == 0) {
    port = server->bind_to_any_port("127.0.0.1");
  } else {
    port = server->bind_to_port("127.0.0.1", options.port) ? options.port : -1;
  }
  if (port <= 0) throw std::runtime_error("fake corvane server: cannot listen on 127.0.0.1");
  listener = std::jthread([this] { server->listen_after_bind(); });
  // Stop is only safe once the accept loop runs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("fake corvane server: did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  WarmUp();
}

void FakeCorvaneServer::Impl::WarmUp() {
  // The HTTP library sets up shared parsing state on its first request; one
  // request before the test starts keeps concurrent first requests apart.
  if (options.tls) {
    httplib::SSLClient client("127.0.0.1", port);
    client.enable_server_certificate_verification(false);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(5, 0);
    // The result is ignored: with kRequired this client is turned away, since it has no
    // certificate.
    client.Get("/");
  } else {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(5, 0);
    client.Post("/", "{}", "application/json");
  }
  // Starts the numbering afresh, so that the first request of a test has id 1 and comes on
  // connection 1. in_flight needs no reset, because Finish has lowered it before the library
  // writes the reply.
  std::lock_guard lock(mu);
  warming_up = false;
  log.clear();
  next_id = 1;
  connections = 0;
  max_in_flight = 0;
  answered = 0;
  body_bytes = 0;
}

// May be called again: the destructor calls it after an explicit Stop, and the second call returns
// at once.
void FakeCorvaneServer::Impl::Stop() {
  {
    std::lock_guard lock(mu);
    if (stopped) return;
    stopping = true;
    stopped = true;
  }
  // Must come before the join; otherwise a request in a 60 s delay would hold up the listener for
  // that long.
  changed.notify_all();
  server->stop();
  if (listener.joinable()) listener.join();
  // Runs once the connections have ended, so no handler can add another check behind it.
  api.FinishChecks();
}

bool FakeCorvaneServer::Impl::Sleep(std::chrono::milliseconds delay) {
  std::unique_lock lock(mu);
  // wait_for returns the predicate's value: true means stopping, so the result is inverted. If
  // stopping is already set it returns without waiting.
  return !changed.wait_for(lock, delay, [this] { return stopping; });
}

RecordedRequest FakeCorvaneServer::Impl::Record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  // Splits the target as sent, with its percent-encoding: "/a%2Fb?x=1" gives the path "/a%2Fb" and
  // the query "x=1". Without a '?' the path is the whole target.
  size_t q = req.target.find('?');
  r.path = req.target.substr(0, q);
  r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
  r.headers.assign(req.headers.begin(), req.headers.end());
  for (std::string_view name : kLibraryHeaders) {
    // Removes one entry per name, searching from the back, so a header of the same name sent by
    // the client stays in the record.
    for (size_t i = r.headers.size(); i-- > 0;) {
      if (r.headers[i].first == name) {
        r.headers.erase(r.headers.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  r.body = req.body;
  r.body_size = r.body.size();
  r.connection = t_connection;
  r.accepted = t_accepted;
  r.client_certificate_subject = ClientCertificateSubject(req);
  r.started = std::chrono::steady_clock::now();

  std::lock_guard lock(mu);
  // The id is given and the entry appended under one lock, which keeps the log in id order.
  r.id = next_id++;
  if (!r.client_certificate_subject.empty()) last_subject = r.client_certificate_subject;
  body_bytes += r.body.size();
  if (!options.counting) {
    // Only the logged copy loses its body; the returned request keeps it because the API still has
    // to read it.
    RecordedRequest logged = r;
    if (!options.record_bodies) logged.body.clear();
    log.push_back(std::move(logged));
  }
  ++in_flight;
  max_in_flight = std::max(max_in_flight, in_flight);
  return r;
}

void FakeCorvaneServer::Impl::Finish(RecordedRequest& request, int status) {
  request.status = status;
  request.finished = true;
  request.ended = std::chrono::steady_clock::now();
  // on_request therefore sees a body only when bodies are recorded and counting is off.
  if (!options.record_bodies || options.counting) request.body.clear();
  bool report = false;
  {
    std::lock_guard lock(mu);
    --in_flight;
    ++answered;
    // Searches from the newest entry. There may be none, in counting mode or after ClearRequests,
    // and then nothing is updated.
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->id == request.id) {
        it->status = status;
        it->finished = true;
        it->ended = request.ended;
        break;
      }
    }
    report = options.on_request && !warming_up;
  }
  changed.notify_all();
  // Called without mu, so the callback may use server methods that lock it. It runs on the
  // connection's thread, so calls can overlap and the callback must guard its own data.
  if (report) options.on_request(request);
}

// Takes the first matching rule and uses up one of its turns under the lock, so concurrent
// requests cannot share a turn.
std::optional<Fault> FakeCorvaneServer::Impl::TakeFault(const std::string& method, const std::string& path) {
  std::lock_guard lock(mu);
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (!it->method.empty() && it->method != method) continue;
    if (!RE2::FullMatch(path, *it->path)) continue;
    Fault f = it->fault;
    // A rule added with times 2 goes to 1 on the first match and to 0 on the second, when it is
    // erased. The fault was copied before, as erasing destroys the rule.
    if (it->remaining != kAlways && --it->remaining == 0) faults.erase(it);
    return f;
  }
  return std::nullopt;
}

void FakeCorvaneServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
  // Recorded before any delay, so a delayed request already shows in the log and counts as in
  // flight.
  RecordedRequest request = Record(req);
  std::optional<Fault> fault = TakeFault(request.method, request.path);
  // The server stopped during the delay: the request ends as dropped, with status 0, and never
  // reaches the API.
  if (fault && fault->delay.count() > 0 && !Sleep(fault->delay)) {
    CloseConnection(req);
    Finish(request, 0);
    return;
  }
  // True when the fault replaces the handling. Status(503) and Drop() skip the API; Delay alone
  // and DropAfterHandling() do not.
  bool fault_first = fault && !fault->after_handling && (fault->drop_connection || fault->status != 0);
  HttpReply reply;
  if (!fault_first) reply = api.Handle(request);
  if (fault && (fault_first || fault->after_handling)) {
    if (fault->drop_connection) {
      CloseConnection(req);
      res.status = 500;
      Finish(request, 0);
      return;
    }
    if (fault->status != 0) {
      if (NeedsRawReply(*fault)) {
        WriteRawReply(req, RawReply(*fault));
        res.status = 500;
        Finish(request, fault->status);
        return;
      }
      // With after_handling this discards the API's own reply but not its effect.
      reply = HttpReply{fault->status, fault->body, fault->content_type};
    }
  }
  res.status = reply.status;
  if (reply.content_type.empty()) {
    res.body = reply.body;
  } else {
    res.set_content(reply.body, reply.content_type);
  }
  Finish(request, reply.status);
}

FakeCorvaneServer::FakeCorvaneServer() : FakeCorvaneServer(Options{}) {}

FakeCorvaneServer::FakeCorvaneServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->Start();
}

FakeCorvaneServer::~FakeCorvaneServer() { impl_->Stop(); }

int FakeCorvaneServer::Port() const { return impl_->port; }

std::string FakeCorvaneServer::URL() const {
  return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

void FakeCorvaneServer::Stop() { impl_->Stop(); }

FakeCorvaneApi& FakeCorvaneServer::Api() { return impl_->api; }

// Returns a copy, so the caller can go through it while more requests arrive.
std::vector<RecordedRequest> FakeCorvaneServer::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

std::vector<RecordedRequest> FakeCorvaneServer::Requests(std::string_view method, std::string_view path_pattern) const {
  RE2 re(path_pattern);
  std::vector<RecordedRequest> out;
  std::lock_guard lock(impl_->mu);
  for (const auto& r : impl_->log) {
    if ((method.empty() || r.method == method) && RE2::FullMatch(r.path, re)) out.push_back(r);
  }
  return out;
}

size_t FakeCorvaneServer::RequestCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log.size();
}

// Only the log is emptied; ids, byte and connection counts go on. WaitForRequests counts log
// entries, so it starts again from zero.
void FakeCorvaneServer::ClearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

uint64_t FakeCorvaneServer::BodyBytes() const {
  std::lock_guard lock(impl_->mu);
  return impl_->body_bytes;
}

// In counting mode the log stays empty, so a count above 0 runs into the timeout.
bool FakeCorvaneServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->changed.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(std::count_if(impl_->log.begin(), impl_->log.end(),
                                             [](const RecordedRequest& r) { return r.finished; })) >= count;
  });
}

bool FakeCorvaneServer::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Tested without holding mu, because conditions call methods such as RequestCount that lock it
    // themselves.
    if (condition()) return true;
    std::unique_lock lock(impl_->mu);
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    size_t answered = impl_->answered;
    // Waits at most 10 ms, or less when the deadline is nearer. The cap covers changes that no
    // notification announces, and a request answered between the test and the snapshot of the
    // count.
    impl_->changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                                 std::chrono::milliseconds(10)),
                            [&] { return impl_->answered != answered; });
  }
}

size_t FakeCorvaneServer::ConnectionCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->connections;
}

size_t FakeCorvaneServer::MaxRequestsInFlight() const {
  std::lock_guard lock(impl_->mu);
  return impl_->max_in_flight;
}

std::string FakeCorvaneServer::LastClientCertificateSubject() const {
  std::lock_guard lock(impl_->mu);
  return impl_->last_subject;
}

// Throws std::invalid_argument on a bad pattern before anything is added. The rule goes to the
// back, so older rules that match win.
void FakeCorvaneServer::InjectFault(std::string method, std::string path_pattern, Fault fault, int times) {
  auto re = std::make_unique<RE2>(path_pattern);
  if (!re->ok()) throw std::invalid_argument("fake corvane server: bad path pattern " + path_pattern);
  std::lock_guard lock(impl_->mu);
  impl_->faults.push_back(FaultRule{std::move(method), std::move(re), std::move(fault), times});
}

void FakeCorvaneServer::ClearFaults() {
  std::lock_guard lock(impl_->mu);
  impl_->faults.clear();
}

}  // namespace vantrel::test

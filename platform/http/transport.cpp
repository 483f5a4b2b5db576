#include "platform/http/transport.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/http/client_certificate.h"
#include "platform/http/proxy.h"
#include "platform/http/tls_alerts.h"
#include "platform/netif.h"
#include "platform/sys_error.h"

namespace vantrel::http {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// ---- the request as it was asked for ------------------------------------

// Go's name of a request in its errors: "Get", "Post", ...
std::string OpName(std::string_view method) {
  // Only for error texts: "POST" gives "Post". The request itself goes out with the method as the
  // caller wrote it.
  std::string op(method);
  for (size_t i = 0; i < op.size(); ++i) {
    auto c = static_cast<unsigned char>(op[i]);
    op[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return op;
}

// The URL for error texts: a password in it shows as "xxxxx".
std::string RedactedUrl(std::string_view url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  size_t auth_begin = scheme_end + 3;
  // The authority ends at the first of these, so an '@' or ':' in the path or query is not taken
  // for user information.
  size_t auth_end = url.find_first_of("/?#", auth_begin);
  std::string_view auth = url.substr(
      auth_begin, auth_end == std::string_view::npos ? std::string_view::npos : auth_end - auth_begin);
  // The last '@' ends the user information, so a password that itself holds a raw '@' is hidden
  // whole.
  size_t at = auth.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  size_t colon = auth.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, auth_begin + colon + 1));
  out += "xxxxx";
  out += url.substr(auth_begin + at);
  return out;
}

// RFC 9110 token characters (method and header names).
bool IsToken(std::string_view s) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::ranges::all_of(s, [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return std::isalnum(c) || kExtra.find(ch) != std::string_view::npos;
  });
}

// A field value must not end the header line or hide control bytes in it.
bool IsFieldValue(std::string_view s) {
  return std::ranges::all_of(s, [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    // CR, LF and NUL lie below 0x20 and fail; bytes from 0x80 up pass, so UTF-8 values are
    // accepted. An empty value passes too, and BuildHeaders gives it a form of its own.
    return c == '\t' || (c >= 0x20 && c != 0x7f);
  });
}

// Library texts start with a capital and may end in a period or a line
// break; ours are lower case without either. Acronyms ("SSL") keep their
// case.
std::string LowerFirst(std::string s) {
  s = LowerFirstLetter(std::move(s));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  return s;
}

// Headers the transport writes itself, from the URL and the body.
bool IsTransportHeader(std::string_view name) {
  for (std::string_view own : {"Host", "Content-Length", "Transfer-Encoding"}) {
    if (name.size() == own.size() &&
        std::ranges::equal(name, own, [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return true;
    }
  }
  return false;
}

// Adding 999 microseconds before the cut rounds up: 1500 us becomes 2499 us and so 2 ms. The floor
// of 1 matters because libcurl takes 0 as no limit, or as its own default, and not as a very short
// one.
long Millis(Duration d) {
  auto ms = duration_cast<milliseconds>(d + std::chrono::microseconds(999)).count();
  return static_cast<long>(std::max<decltype(ms)>(ms, 1));
}

// The TCP keep-alive options take whole seconds, so 1500 ms becomes 2 and anything shorter than a
// second becomes 1.
long Seconds(Duration d) {
  auto s = std::chrono::ceil<std::chrono::seconds>(d).count();
  return static_cast<long>(std::max<decltype(s)>(s, 1));
}

// ---- libcurl handles -----------------------------------------------------

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// A missing part and a failed lookup both give an empty text. libcurl allocates the text, so it is
// copied and then released with curl_free.
std::string UrlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

// ---- one transfer --------------------------------------------------------

class Transfer {
 public:
  // The name and the redacted URL are made first because every error built by Failure needs them,
  // even a cancellation before the URL is parsed.
  Transfer(const Context& ctx, const Request& req, const Options& opts)
      : ctx_(ctx), req_(req), opts_(opts), op_(OpName(req.method)), shown_url_(RedactedUrl(req.url)) {}

  Result<Response> Run();

 private:
  // The text is formatted before detail is moved into the payload; the other way round it would
  // end in an empty cause.
  Error Failure(FailureKind kind, std::string detail, Error cause = {}, Refusal refusal = Refusal::kNone) const {
    std::string text = fmt::format("{} \"{}\": {}", op_, shown_url_, detail);
    return Error::WithPayload(TransportError{kind, refusal, std::move(detail)}, std::move(text), std::move(cause));
  }
  Error Refused(FailureKind kind, Refusal refusal, std::string detail) const {
    return Failure(kind, std::move(detail), {}, refusal);
  }
  // Call this only once ctx_.Err() holds an error: it becomes both the detail and the wrapped
  // cause.
  Error Canceled() const {
    Error cause = ctx_.Err();
    return Failure(FailureKind::kCanceled, cause.Message(), cause);
  }

  // These steps return an Error that tests false on success, which is what their `return {}`
  // gives.
  Error ParseUrl();
  Error BuildHeaders();
  Error Configure();
  Error Perform();
  Error CurlFailure(CURLcode code) const;
  // The failure as a refusal that no retry mends, or none.
  Error RefusalOf(CURLcode code, const std::string& detail) const;
  bool Connected() const;
  // Limits of 5 s and 10 s give 15 s. If either stage is unlimited there is no sum, since it would
  // put a limit on that stage as well.
  std::optional<Duration> ConnectBackstop() const {
    if (opts_.connect_timeout <= Duration::zero() || opts_.tls_handshake_timeout <= Duration::zero()) {
      return std::nullopt;
    }
    return opts_.connect_timeout + opts_.tls_handshake_timeout;
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* self);
  static size_t OnBody(char* data, size_t size, size_t n, void* self);
  static int OnReady(void* self, char*, char*, int, int);
  static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* addr);
  static int OnCloseSocket(void* self, curl_socket_t fd);

  // References, not copies: the context, request and options must live until Run returns. libcurl
  // also reads the body and the PEM data straight from them.
  const Context& ctx_;
  const Request& req_;
  const Options& opts_;
  std::string op_;
  std::string shown_url_;

  std::unique_ptr<CURLU, UrlFree> url_;
  std::string host_;  // bare, without IPv6 brackets
  std::string host_port_;
  std::string proxy_;
  bool tunneled_ = false;  // https through a proxy goes in a CONNECT tunnel; http is sent to the proxy itself
  std::unique_ptr<curl_slist, SlistFree> headers_;
  // Declared after url_ and headers_, so it is destroyed before them, while what it points to
  // still exists.
  std::unique_ptr<CURL, EasyFree> easy_;
  // libcurl writes here through the address given in Configure. That address and `this` are held
  // by the handle, so a Transfer must not be moved after Configure.
  char errbuf_[CURL_ERROR_SIZE] = {};
  TlsAlertWatch tls_alerts_;

  Response rsp_;
  // Kept apart from rsp_ so that a later status line can drop them; Run moves the survivors into
  // the Response.
  std::vector<Headers::Field> fields_;  // of the latest status line
  bool body_started_ = false;           // header lines after the body are trailers
  // libcurl reports the abort in OnBody as a plain write error; this flag lets CurlFailure tell an
  // oversized body from other ones.
  bool too_large_ = false;
  bool ready_ = false;                             // connected, TLS done: the request is about to go out
  std::vector<curl_socket_t> sockets_;             // open, maybe still connecting
  std::optional<Clock::time_point> connected_at_;  // when a socket was first seen connected
  Clock::time_point start_;
};

Error Transfer::ParseUrl() {
  std::string_view url = req_.url;
  size_t sep = url.find("://");
  std::string scheme = sep == std::string_view::npos ? std::string() : std::string(url.substr(0, sep));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") {
    return Failure(FailureKind::kInvalidRequest,
                   fmt::format("unsupported protocol scheme \"{}\"", IsFieldValue(scheme) ? scheme : "?"));
  }
  url_.reset(curl_url());
  if (!url_) return Failure(FailureKind::kInvalidRequest, "out of memory");
  CURLUcode rc = curl_url_set(url_.get(), CURLUPART_URL, req_.url.c_str(), CURLU_PATH_AS_IS);
  if (rc != CURLUE_OK) {
    return Failure(FailureKind::kInvalidRequest, "invalid URL: " + LowerFirst(curl_url_strerror(rc)));
  }
  host_ = UrlPart(url_.get(), CURLUPART_HOST);
  std::string port = UrlPart(url_.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  host_port_ = host_ + ":" + port;
  if (host_.size() >= 2 && host_.front() == '[' && host_.back() == ']')
    host_ = host_.substr(1, host_.size() - 2);
  if (host_.empty()) return Failure(FailureKind::kInvalidRequest, "no host in request URL");
  if (opts_.proxy == ProxyMode::kFromEnvironment) {
    proxy_ = ProxyFor(ProxyEnvironment::FromEnvironment(), scheme, host_, std::atoi(port.c_str()));
  }
  tunneled_ = !proxy_.empty() && scheme == "https";
  return {};
}

Error Transfer::BuildHeaders() {
  auto append = [&](const std::string& line) {
    // The head stays the same once the list has one entry.
    curl_slist* head = curl_slist_append(headers_.get(), line.c_str());
    if (!head) return false;
    // Only the first entry may set the owner: resetting it to the head it already holds would free
    // the list. When an append fails, the list built so far still belongs to headers_.
    if (!headers_) headers_.reset(head);
    return true;
  };
  for (const Headers::Field& f : req_.headers.Fields()) {
    // The name is left out of the text here because it may hold control bytes; once it has passed,
    // the next error can quote it.
    if (!IsToken(f.name)) return Failure(FailureKind::kInvalidRequest, "invalid header field name");
    if (!IsFieldValue(f.value)) {
      return Failure(FailureKind::kInvalidRequest, fmt::format("invalid value of header \"{}\"", f.name));
    }
    // Skipped without an error, so a caller's Content-Length cannot contradict the size of the
    // body that is sent.
    if (IsTransportHeader(f.name)) continue;
    // "Name:" would delete the header; "Name;" sends it with an empty value.
    if (!append(f.value.empty() ? f.name + ";" : f.name + ": " + f.value)) {
      return Failure(FailureKind::kInvalidRequest, "out of memory");
    }
  }
  // libcurl's own defaults, which must not go out unless asked for.
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    // A name with a bare colon tells libcurl to leave that header out. One the caller gave was
    // added above and stays.
    if (!req_.headers.Has(name) && !append(std::string(name) + ":")) {
      return Failure(FailureKind::kInvalidRequest, "out of memory");
    }
  }
  return {};
}

Error Transfer::Configure() {
  // The connect limit counts from here, so the set-up below is part of it.
  start_ = Clock::now();
  easy_.reset(curl_easy_init());
  if (!easy_) return Failure(FailureKind::kInvalidRequest, "cannot make a transfer handle");
  CURL* h = easy_.get();
  CURLcode rc = CURLE_OK;
  // Keeps the first error and skips the options after it, so one check at the end covers them all.
  // The value goes through C varargs with its deduced type, which is why numbers must be passed as
  // long (1L, not 1).
  auto set = [&](CURLoption o, auto v) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, o, v);
  };
  set(CURLOPT_ERRORBUFFER, errbuf_);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CURLU, url_.get());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_PATH_AS_IS, 1L);
  // A connection of its own, closed when the request ends.
  set(CURLOPT_FRESH_CONNECT, 1L);
  set(CURLOPT_FORBID_REUSE, 1L);
  set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_HTTPHEADER, headers_.get());

  // Method and body. The body is sent from the caller's buffer, not copied.
  const std::string& m = req_.method;
  bool wants_body = m == "POST" || m == "PUT" || m == "PATCH";
  // POSTFIELDS switches libcurl to POST, so any other method with a body needs its name put back.
  // A POST, PUT or PATCH without one sends an empty body of size 0. HEAD goes through NOBODY
  // because a mere change of name would leave libcurl waiting for a reply body.
  if (req_.body || wants_body) {
    // The size is passed explicitly, so the body may contain NUL bytes. The request's shared
    // pointer keeps the buffer alive through Perform.
    const std::string* body = req_.body.get();
    set(CURLOPT_POSTFIELDS, body ? body->data() : "");
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    if (m != "POST") set(CURLOPT_CUSTOMREQUEST, m.c_str());
  } else if (m == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (m != "GET") {
    set(CURLOPT_CUSTOMREQUEST, m.c_str());
  }

  // Proxy: always set, so that libcurl's own reading of the environment never
  // applies; "" means a direct connection.
  set(CURLOPT_PROXY, proxy_.c_str());
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // TLS.
  if (opts_.insecure_skip_verify) {
    set(CURLOPT_SSL_VERIFYPEER, 0L);
    set(CURLOPT_SSL_VERIFYHOST, 0L);
  } else {
    // libcurl reads neither variable itself; OpenSSL's tools do.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') set(CURLOPT_CAINFO, file);
    // An empty variable counts as unset and leaves libcurl's built-in location in place.
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') set(CURLOPT_CAPATH, dir);
  }
  // Guarded like `set`, so an earlier error is not overwritten.
  if (rc == CURLE_OK) rc = tls_alerts_.Install(h);
  if (const ClientCertificate* cc = opts_.client_certificate.get()) {
    // NOCOPY makes libcurl read the PEM bytes where they are, kept alive by the shared pointer in
    // the options. Only the two small blob structs are copied, so they may end with this block.
    curl_blob cert{const_cast<char*>(cc->CertPem().data()), cc->CertPem().size(), CURL_BLOB_NOCOPY};
    curl_blob key{const_cast<char*>(cc->KeyPem().data()), cc->KeyPem().size(), CURL_BLOB_NOCOPY};
    set(CURLOPT_SSLCERT_BLOB, &cert);
    set(CURLOPT_SSLCERTTYPE, "PEM");
    set(CURLOPT_SSLKEY_BLOB, &key);
    set(CURLOPT_SSLKEYTYPE, "PEM");
  }

  // Local address.
  std::string bind;
  if (!opts_.local_address.empty()) {
    if (!netif::IpAddress::Parse(opts_.local_address)) {
      return Failure(FailureKind::kInvalidRequest,
                     fmt::format("local address \"{}\" is not an IP address", opts_.local_address));
    }
    // The "host!" prefix makes libcurl take the text as an address and never as the name of a
    // network interface. libcurl copies string options, so the local variable may go.
    bind = "host!" + opts_.local_address;
    set(CURLOPT_INTERFACE, bind.c_str());
  }

  // Time-outs. The connect and handshake stages are watched in Perform;
  // libcurl's connection-phase limit only backs them up.
  if (opts_.timeout > Duration::zero()) set(CURLOPT_TIMEOUT_MS, Millis(opts_.timeout));
  // With only one stage limited the option stays unset; Perform still watches that stage.
  if (auto backstop = ConnectBackstop()) set(CURLOPT_CONNECTTIMEOUT_MS, Millis(*backstop));
  if (opts_.expect_continue_timeout > Duration::zero()) {
    set(CURLOPT_EXPECT_100_TIMEOUT_MS, Millis(opts_.expect_continue_timeout));
  }
  if (opts_.keep_alive_interval > Duration::zero()) {
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, Seconds(opts_.keep_alive_interval));
    set(CURLOPT_TCP_KEEPINTVL, Seconds(opts_.keep_alive_interval));
  }

  set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &Transfer::OnReady);
  set(CURLOPT_PREREQDATA, this);
  set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, this);
  set(CURLOPT_CLOSESOCKETFUNCTION, &Transfer::OnCloseSocket);
  set(CURLOPT_CLOSESOCKETDATA, this);
  if (rc != CURLE_OK) {
    return Failure(FailureKind::kInvalidRequest,
                   "transfer set-up failed: " + LowerFirst(curl_easy_strerror(rc)));
  }
  return {};
}

size_t Transfer::OnHeader(char* data, size_t size, size_t n, void* self_ptr) {
  auto* self = static_cast<Transfer*>(self_ptr);
  // One call brings one header line, not NUL-terminated. Any return value other than the full size
  // makes libcurl abort the transfer.
  std::string_view line(data, size * n);
  if (self->body_started_) return size * n;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim reply's headers are dropped.
    self->fields_.clear();
    // "HTTP/1.1 404 Not Found" splits at index 8 into the protocol and "404 Not Found", then at
    // index 3 of the rest, leaving "Not Found". Without a second blank the reason stays empty. The
    // code is not read here; Run asks libcurl for it.
    size_t sp = line.find(' ');
    self->rsp_.proto = std::string(line.substr(0, sp));
    std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    size_t sp2 = rest.find(' ');
    std::string_view reason = sp2 == std::string_view::npos ? std::string_view() : rest.substr(sp2 + 1);
    while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    while (!reason.empty() && reason.back() == ' ') reason.remove_suffix(1);
    self->rsp_.reason = std::string(reason);
    return size * n;
  }
  // The blank line ends a header block. The fields stay, since they belong to the final reply
  // unless another status line follows.
  if (line.empty()) return size * n;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded continuation of the previous field.
    if (!self->fields_.empty()) {
      self->fields_.back().value += ' ';
      self->fields_.back().value += trim(line);
    }
    return size * n;
  }
  size_t colon = line.find(':');
  // A line without a colon is passed over and does not fail the transfer.
  if (colon == std::string_view::npos) return size * n;
  // Only the first colon separates, so a value such as "12:30" keeps its own.
  self->fields_.push_back(
      {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  return size * n;
}

size_t Transfer::OnBody(char* data, size_t size, size_t n, void* self_ptr) {
  auto* self = static_cast<Transfer*>(self_ptr);
  size_t len = size * n;
  self->body_started_ = true;
  // Checked before appending, so the stored body never exceeds the limit. With a limit of 10 and 8
  // bytes held, 2 more fit and 3 abort.
  if (self->rsp_.body.size() + len > self->opts_.max_reply_body) {
    self->too_large_ = true;
    return CURL_WRITEFUNC_ERROR;
  }
  self->rsp_.body.append(data, len);
  return len;
}

int Transfer::OnReady(void* self_ptr, char*, char*, int, int) {
  // libcurl calls this once the connection is usable and before it sends the request. From then on
  // Perform sets no stage deadline.
  static_cast<Transfer*>(self_ptr)->ready_ = true;
  return CURL_PREREQFUNC_OK;
}

// libcurl tells the end of the TCP stage only once the TLS handshake is done
// too, so the sockets it opens through us are watched: one with a peer has
// connected.
curl_socket_t Transfer::OnOpenSocket(void* self_ptr, curlsocktype, curl_sockaddr* addr) {
  auto* self = static_cast<Transfer*>(self_ptr);
  // Close-on-exec keeps the socket out of programs the process may start. A failed call returns
  // CURL_SOCKET_BAD, which tells libcurl of the failure, and is not recorded.
  curl_socket_t fd = socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
  if (fd != CURL_SOCKET_BAD) self->sockets_.push_back(fd);
  return fd;
}

int Transfer::OnCloseSocket(void* self_ptr, curl_socket_t fd) {
  auto* self = static_cast<Transfer*>(self_ptr);
  // The system may give a closed number to another file, and a stale entry would make Connected
  // ask about that one.
  std::erase(self->sockets_, fd);
  return close(fd);
}

bool Transfer::Connected() const {
  // Once Perform has noted a connection the answer stays true, even if that socket has been closed
  // since.
  if (connected_at_) return true;
  // getpeername fails while a connect is still pending. libcurl may try several addresses side by
  // side, so one socket with a peer is enough. Behind a proxy that peer is the proxy.
  return std::ranges::any_of(sockets_, [](curl_socket_t fd) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
  });
}

Error Transfer::Perform() {
  std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), easy_.get()) != CURLM_OK) {
    return Failure(FailureKind::kInvalidRequest, "cannot start the transfer");
  }
  // Locals are destroyed in reverse order: first the stop callback, which waits for a call still
  // running on another thread, then this guard, then the multi handle. So no wake-up reaches a
  // freed handle, and the easy handle is detached before the multi handle goes.
  struct Remove {
    CURLM* m;
    CURL* e;
    ~Remove() { curl_multi_remove_handle(m, e); }
  } remove{multi.get(), easy_.get()};
  // Wakes the wait below as soon as the context ends.
  CURLM* m = multi.get();
  // The callback runs on the thread that ends the context, or at once if it has already ended.
  // curl_multi_wakeup may be called from another thread while this one waits in curl_multi_poll.
  std::stop_callback wake(ctx_.Token(), [m] { curl_multi_wakeup(m); });

  for (;;) {
    if (ctx_.Err()) return Canceled();
    int running = 0;
    CURLMcode mc = curl_multi_perform(m, &running);
    if (mc != CURLM_OK) {
      return Failure(FailureKind::kProtocol, "transfer failed: " + LowerFirst(curl_multi_strerror(mc)));
    }
    if (running == 0) break;

    // The connection stages, each with its own limit.
    Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> deadline;
    // With limits of 5 s for connect and 10 s for the handshake, a connection first seen at 2 s
    // moves the deadline from 5 s to 12 s: the handshake gets its full time, whatever the connect
    // took.
    if (!ready_) {
      if (!connected_at_ && Connected()) connected_at_ = now;
      if (!connected_at_) {
        if (opts_.connect_timeout > Duration::zero()) {
          deadline = start_ + opts_.connect_timeout;
          if (now >= *deadline) {
            std::string what = proxy_.empty() ? host_port_ : "proxy";
            return Failure(FailureKind::kTimeout, fmt::format("connect to {}: timeout exceeded", what));
          }
        }
      } else if (opts_.tls_handshake_timeout > Duration::zero()) {
        deadline = *connected_at_ + opts_.tls_handshake_timeout;
        if (now >= *deadline) return Failure(FailureKind::kTimeout, "tls handshake timeout");
      }
    }
    int wait_ms = 1000;
    if (deadline) {
      // The cast drops fractions, so 2.5 ms left gives 3 and 0.4 ms gives 1; without the addition
      // the loop would wake early and spin until the deadline. Longer waits are cut to 1000 ms, so
      // 3 s left is waited out in several rounds.
      auto left = duration_cast<milliseconds>(*deadline - now).count() + 1;
      wait_ms = static_cast<int>(std::clamp<decltype(left)>(left, 1, wait_ms));
    }
    mc = curl_multi_poll(m, nullptr, 0, wait_ms, nullptr);
    if (mc != CURLM_OK) {
      return Failure(FailureKind::kProtocol, "transfer failed: " + LowerFirst(curl_multi_strerror(mc)));
    }
  }
  int left = 0;
  CURLcode result = CURLE_OK;
  // The multi handle holds one transfer, so one message carries its result; the loop just empties
  // the queue.
  while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
    if (msg->msg == CURLMSG_DONE) result = msg->data.result;
  }
  if (result != CURLE_OK) {
    // Checked again because the context may have ended during the last round; the cancellation
    // then takes precedence over the transfer's own error.
    if (ctx_.Err()) return Canceled();
    return CurlFailure(result);
  }
  return {};
}

Error Transfer::RefusalOf(CURLcode code, const std::string& detail) const {
  if (!proxy_.empty()) {
    long connect_code = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_CONNECTCODE, &connect_code);
    // Turned away (403), or credentials missing (407) or not taken (401).
    if (connect_code == 401 || connect_code == 403 || connect_code == 407) {
      int status = static_cast<int>(connect_code);
      return Refused(FailureKind::kConnect, Refusal::kProxy,
                     fmt::format("proxy {} refused the tunnel: {} {}", RedactedUrl(proxy_), status,
                                 StatusText(status)));
    }
  }
  if (code == CURLE_PEER_FAILED_VERIFICATION) {
    return Refused(FailureKind::kTls, Refusal::kServerCertificate, "tls: server certificate not accepted: " + detail);
  }
  if (code == CURLE_SSL_CACERT_BADFILE) {
    return Refused(FailureKind::kTls, Refusal::kServerCertificate, "tls: trust store not usable: " + detail);
  }
  // The server's own word on the client certificate. Under TLS 1.3 it comes
  // once the request is on its way, so any failure may carry it.
  const bool presented = opts_.client_certificate != nullptr;
  switch (tls_alerts_.FatalAlert()) {
    case kAlertHandshakeFailure:
      // Also the answer to a cipher or version that does not match: only a
      // request for a certificate that none answered tells this case.
      if (presented || !tls_alerts_.CertificateRequested()) return {};
      [[fallthrough]];
    case kAlertCertificateRequired:
    case kAlertBadCertificate:
    case kAlertUnsupportedCertificate:
    case kAlertCertificateRevoked:
    case kAlertCertificateExpired:
    case kAlertCertificateUnknown:
    case kAlertUnknownCa:
    case kAlertAccessDenied:
      if (!presented) {
        return Refused(FailureKind::kTls, Refusal::kClientCertificate, "tls: the server requires a client certificate");
      }
      return Refused(FailureKind::kTls, Refusal::kClientCertificate,
                     fmt::format("tls: the server refused the client certificate ({})", tls_alerts_.FatalAlertText()));
    default:
      return {};
  }
}

Error Transfer::CurlFailure(CURLcode code) const {
  // The buffer starts out empty, so an unset first byte means libcurl left no details and the
  // general text of the code is used.
  std::string detail = errbuf_[0] ? LowerFirst(errbuf_) : LowerFirst(curl_easy_strerror(code));
  std::string target = proxy_.empty() ? host_port_ : "proxy " + RedactedUrl(proxy_);
  // Must come before the switch: an alert about the client certificate can arrive under
  // CURLE_RECV_ERROR, which would otherwise be reported as a protocol failure without a Refusal.
  if (Error refused = RefusalOf(code, detail)) return refused;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return Failure(FailureKind::kResolve, fmt::format("lookup {}: no such host", host_));
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Failure(FailureKind::kResolve, fmt::format("lookup of {}: no such host", target));
    case CURLE_COULDNT_CONNECT: {
      long os_errno = 0;
      curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &os_errno);
      if (os_errno == ECONNREFUSED) {
        return Failure(FailureKind::kConnectionRefused,
                       fmt::format("connect to {}: connection refused", target));
      }
      // os_errno stays 0 when libcurl has no system error to give; its own text then serves as the
      // reason.
      std::string why = os_errno ? LowerFirst(std::strerror(static_cast<int>(os_errno))) : detail;
      return Failure(FailureKind::kConnect, fmt::format("connect to {}: {}", target, why));
    }
    case CURLE_INTERFACE_FAILED:
      return Failure(FailureKind::kConnect,
                     fmt::format("cannot bind to local address {}: {}", opts_.local_address, detail));
    // With connect and handshake limits of 5 s and 10 s the backstop is 15 s. Before the request
    // is ready, an overall limit of 10 s is the shorter one and is named; one of 30 s is not, and
    // the stage is named instead.
    case CURLE_OPERATION_TIMEDOUT:
      // Told apart by the limits rather than by clocks: once the request is
      // out only the overall limit applies; before, the backstop of the
      // connection phase does when it is the shorter one.
      if (opts_.timeout > Duration::zero() &&
          (ready_ || !ConnectBackstop() || opts_.timeout < *ConnectBackstop())) {
        return Failure(FailureKind::kTimeout, "request timeout exceeded");
      }
      if (!Connected())
        return Failure(FailureKind::kTimeout, fmt::format("connect to {}: timeout exceeded", target));
      if (!ready_) return Failure(FailureKind::kTimeout, "tls handshake timeout");
      // Reached only when the request was ready and no overall limit is set.
      return Failure(FailureKind::kTimeout, "timeout: " + detail);
    case CURLE_SSL_CERTPROBLEM:
      return Failure(FailureKind::kClientCertificate, "tls: client certificate not usable: " + detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return Failure(FailureKind::kTls, "tls handshake failed: " + detail);
    case CURLE_WRITE_ERROR:
      if (too_large_) {
        return Failure(FailureKind::kTooLarge,
                       fmt::format("reply body exceeds {} bytes", opts_.max_reply_body));
      }
      return Failure(FailureKind::kProtocol, detail);
    case CURLE_GOT_NOTHING:
      return Failure(FailureKind::kProtocol, "server closed the connection without a reply");
    case CURLE_SEND_ERROR:
      return Failure(FailureKind::kProtocol, "sending the request failed: " + detail);
    case CURLE_RECV_ERROR:
      return Failure(FailureKind::kProtocol, "reading the reply failed: " + detail);
    case CURLE_PARTIAL_FILE:
      return Failure(FailureKind::kProtocol, "reply ended early: " + detail);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return Failure(FailureKind::kInvalidRequest, detail);
    default:
      return Failure(FailureKind::kProtocol, detail);
  }
}

Result<Response> Transfer::Run() {
  if (!IsToken(req_.method))
    return Fail(Error::WithPayload(TransportError{FailureKind::kInvalidRequest}, "invalid HTTP method"));
  if (ctx_.Err()) return Fail(Canceled());
  for (Error err : {ParseUrl(), BuildHeaders()}) {
    if (err) return Fail(err);
  }
  if (Error err = Configure()) return Fail(err);
  if (Error err = Perform()) return Fail(err);
  long code = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
  // Without a tunnel the proxy answers for itself, and 407 is a proxy's
  // answer alone: it wants credentials that no later request brings either.
  // Its 401 and 403 cannot be told from the server's, which it forwards.
  if (!proxy_.empty() && !tunneled_ && code == 407) {
    return Fail(Refused(FailureKind::kConnect, Refusal::kProxy,
                        fmt::format("proxy {} refused the request: 407 {}", RedactedUrl(proxy_), StatusText(407))));
  }
  rsp_.status_code = static_cast<int>(code);
  for (Headers::Field& f : fields_) rsp_.headers.Add(std::move(f.name), std::move(f.value));
  long version = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_VERSION, &version);
  switch (version) {
    case CURL_HTTP_VERSION_1_0:
      rsp_.proto = "HTTP/1.0";
      break;
    case CURL_HTTP_VERSION_1_1:
      rsp_.proto = "HTTP/1.1";
      break;
    case CURL_HTTP_VERSION_2_0:
      rsp_.proto = "HTTP/2.0";
      rsp_.reason.clear();
      break;
    case CURL_HTTP_VERSION_3:
      rsp_.proto = "HTTP/3.0";
      rsp_.reason.clear();
      break;
    default:
      break;
  }
  return std::move(rsp_);
}

}  // namespace

void GlobalInit() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it is done. Ignoring the signal applies
  // to the whole process, and is needed because CURLOPT_NOSIGNAL stops libcurl from guarding
  // against SIGPIPE itself.
  std::call_once(once, [] {
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

Result<Response> Do(const Context& ctx, const Request& request, const Options& options) {
  GlobalInit();
  // The temporary lives until Run has returned, so its handles and sockets are released before the
  // caller sees the result.
  return Transfer(ctx, request, options).Run();
}

}  // namespace vantrel::http

// The HTTP transport of the tool, over libcurl: one request per call, over a
// connection of its own that is closed when the request ends. Only the
// headers and body the caller gives go out (libcurl's own Accept, Expect and
// Content-Type defaults are suppressed), redirects are never followed (the
// token header must not travel to another host), and the request ends as
// soon as its Context does.
//
//   http::Request req;
//   req.method = "POST";
//   req.url = url;
//   req.headers.Add("Content-Type", "application/json");
//   req.body = std::make_shared<const std::string>(std::move(json));
//   Result<http::Response> rsp = http::Do(ctx, req, opts);
//   if (rsp && rsp->status_code >= 300) ... rsp->Status() ...
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/time.h"

namespace vantrel::http {

// Header fields in the order added; names compare without regard to case.
// A name may appear more than once (each value is one field on the wire).
class Headers {
 public:
  struct Field {
    std::string name;
    std::string value;
  };

  void Add(std::string name, std::string value);
  // Replaces every field of that name with one field.
  void Set(std::string name, std::string value);
  void Del(std::string_view name);
  // The first value of the name, or an empty text.
  const std::string& Get(std::string_view name) const;
  std::vector<std::string_view> Values(std::string_view name) const;
  bool Has(std::string_view name) const;

  const std::vector<Field>& Fields() const { return fields_; }
  bool Empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

struct Request {
  std::string method = "GET";
  std::string url;  // absolute http:// or https:// URL
  // Sent exactly as given, in order. Host, Content-Length and
  // Transfer-Encoding are the transport's own (from the URL and the body) and
  // are not taken from here. A name or value that would break the message
  // (CR, LF, NUL, a name that is not a token) fails the request.
  Headers headers;
  // Null: no body (POST, PUT and PATCH then send "Content-Length: 0"). Shared
  // so that a large body can be sent again without a copy; never copied.
  std::shared_ptr<const std::string> body;
};

struct Response {
  int status_code = 0;
  std::string reason;  // the status line's reason phrase (may be empty; HTTP/2 has none)
  std::string proto;   // "HTTP/1.1", "HTTP/2.0", ...
  Headers headers;     // of the final reply (interim 1xx replies are dropped)
  std::string body;    // bytes, read whole

  // The status text: the code, one blank and the reason phrase ("404 Not
  // Found"); a reply without a phrase gets the standard one for its code.
  std::string Status() const;
};

// The standard reason phrase of a status code ("Not Found"), or empty for a
// code without one.
std::string_view StatusText(int code);

// A client certificate with its private key, read from PEM files once and
// kept in memory (the key is wiped when the last reference goes).
class ClientCertificate;

// Loads and checks a certificate (chain) and its private key from PEM files:
// both must parse and the key must belong to the certificate.
Result<std::shared_ptr<const ClientCertificate>> LoadClientCertificate(const std::string& cert_file,
                                                                       const std::string& key_file);

enum class ProxyMode {
  kFromEnvironment,  // HTTP_PROXY/http_proxy, HTTPS_PROXY/https_proxy, NO_PROXY/no_proxy
  kNone,             // always connect directly
};

// How one request connects. A zero duration means no limit of ours for that
// stage (libcurl keeps its own 300 s limit on the whole connection phase).
// Each stage is watched separately: the connect stage ends when a socket has
// its peer, the handshake stage when libcurl is about to send the request.
// There is no separate limit on name resolution: it is part of the connect
// stage and runs in the system resolver with its own per-server time-outs.
struct Options {
  // From the start of the request until the TCP connection stands (name
  // resolution included).
  Duration connect_timeout{};
  // From the TCP connection until the TLS handshake is done (https only).
  Duration tls_handshake_timeout{};
  // How long a request that carries "Expect: 100-continue" waits for the
  // interim reply before it sends its body anyway.
  Duration expect_continue_timeout{};
  // Idle time before TCP keep-alive probes start, and their interval; zero:
  // no keep-alive probes.
  Duration keep_alive_interval{};
  // The whole request, reading of the reply body included.
  Duration timeout{};

  ProxyMode proxy = ProxyMode::kFromEnvironment;
  // The server's certificate is checked against the system's trust store,
  // or against the file SSL_CERT_FILE and the directory SSL_CERT_DIR (of
  // hashed names) when the environment sets them, as OpenSSL's tools do.
  // Null: no client certificate.
  std::shared_ptr<const ClientCertificate> client_certificate;
  // Accept any server certificate and host name.
  bool insecure_skip_verify = false;
  // Numeric local IP address every connection is made from (any port);
  // empty: the system's choice.
  std::string local_address;
  // A reply body above this size fails the request.
  std::size_t max_reply_body = std::size_t{64} << 20;
};

// How a failed request failed; the payload of every error Do returns.
enum class FailureKind {
  kInvalidRequest,     // bad URL, method or header; nothing was sent
  kResolve,            // the host (or proxy) name did not resolve
  kConnectionRefused,  // nobody listens at the address
  kConnect,            // any other failure to connect
  kTimeout,            // a time-out of the Options expired
  kCanceled,           // the Context ended; the error wraps ctx.Err()
  kTls,                // TLS handshake or certificate failure
  kClientCertificate,  // the client certificate could not be loaded or used
  kTooLarge,           // the reply body exceeded max_reply_body
  kProtocol,           // anything else on the way (reset, malformed reply, ...)
};

// A refusal that the same request meets again however often it is sent:
// the connection cannot be made as configured.
enum class Refusal {
  kNone,               // any other failure (it may pass)
  kServerCertificate,  // the server's certificate is not trusted or not for this host, or the trust store is unusable
  kClientCertificate,  // the server refused the client certificate, or wants one and got none
  kProxy,              // the proxy refused the tunnel (401, 403, 407) or, without a tunnel, wants credentials (407)
};

struct TransportError {
  FailureKind kind;
  Refusal refusal = Refusal::kNone;
  // The cause without the request ("tls: server certificate not accepted:
  // ..."), as the error's text ends.
  std::string detail{};
};

// Calls curl_global_init once and ignores SIGPIPE (a peer that goes away
// must give an error, not end the process); the entry point calls it before
// any thread starts. Do calls it too, so tests need not.
void GlobalInit();

// Performs one request over a fresh connection and reads the whole reply.
// Every reply, whatever its status, is a success here, except a proxy's own
// 407 to a request sent to it without a tunnel (Refusal::kProxy). Failures
// carry a TransportError payload; their texts have the form
//   Post "https://host/api/x": connection refused
// (Go's form of a failed request: method, quoted URL with any password
// hidden, cause) and never contain a header value. A request cut short by
// its Context wraps ctx.Err(), so Is(err, kErrCanceled) holds for it.
Result<Response> Do(const Context& ctx, const Request& request, const Options& options);

}  // namespace vantrel::http

// How a command failed, in the classes its callers act on: a server reply
// (CorvaneServerResponseError), the end of the caller's own context or a
// request time-out, a connection refused for good (TLS trust or client
// certificate, a proxy refusing the tunnel or the request, a refused version
// inquiry), or any other failure (no connection, an undecodable reply, ...).
// Callers need not know the transport's errors.
//
//   if (command::Classify(err) == command::Failure::kCanceledOrTimedOut) ...
#pragma once

#include <string_view>

#include "platform/error.h"

namespace vantrel::command {

enum class Failure {
  kNone,                // no error
  kServerReply,         // the server answered with an error status
  kCanceledOrTimedOut,  // the context ended, or a time-out of the request expired
  kRefused,             // the connection cannot be made as configured: no retry mends it
  kOther,               // the server could not be reached or its reply not read
};

// A server reply wins over the rest: a reply is what it is, whatever the
// context did meanwhile. A reply that RefusedVersionInquiry turned into a
// refusal is one.
Failure Classify(const Error& err);

// The version inquiry's failure as a refusal that no retry mends (Classify
// gives kRefused), or no error when it is none: a reply of 4xx other than
// 408, 409 and 429. The version is asked before anything else and needs no
// token, so such a reply comes from a front that turns the caller away (a
// client certificate checked over HTTP, a proxy refusing the caller, a URL
// that names no corvane server), and every later request would meet it
// again. It wraps `err`.
Error RefusedVersionInquiry(const Error& err);

// The error that ends a run whose connections to `server_url` are refused
// for good (Classify gives kRefused for `err`): "cannot use corvane server
// '<url>': <cause>", the same for every request that met the refusal. It
// wraps `err`.
Error RefusedConnection(std::string_view server_url, const Error& err);

}  // namespace vantrel::command

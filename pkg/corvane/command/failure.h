// How a command failed, in the classes its callers act on: a server reply
// (CorvaneServerResponseError), the end of the caller's own context or a
// request time-out, a connection refused for good (TLS trust or client
// certificate, a proxy refusing the tunnel), or any other failure (no
// connection, an undecodable reply, ...). Callers need not know the
// transport's errors.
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
// context did meanwhile.
Failure Classify(const Error& err);

// The error that ends a run whose connections to `server_url` are refused
// for good (Classify gives kRefused for `err`): "cannot use corvane server
// '<url>': <cause>", the same for every request that met the refusal. It
// wraps `err`.
Error RefusedConnection(std::string_view server_url, const Error& err);

}  // namespace vantrel::command

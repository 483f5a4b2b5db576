// How a command failed, in the classes its callers act on: a server reply
// (CorvaneServerResponseError), the end of the caller's own context or a
// request time-out, or any other failure (no connection, TLS, an
// undecodable reply, ...). Callers need not know the transport's errors.
//
//   if (command::Classify(err) == command::Failure::kCanceledOrTimedOut) ...
#pragma once

#include "platform/error.h"

namespace vantrel::command {

enum class Failure {
  kNone,                // no error
  kServerReply,         // the server answered with an error status
  kCanceledOrTimedOut,  // the context ended, or a time-out of the request expired
  kOther,               // the server could not be reached or its reply not read
};

// A server reply wins over the rest: a reply is what it is, whatever the
// context did meanwhile.
Failure Classify(const Error& err);

}  // namespace vantrel::command

// The error of a server reply: which request failed, the HTTP status and the
// reply body. Hooks and the engine's retry loop act on StatusCode; every
// other failure (no connection, a time-out, an undecodable reply) travels
// unchanged and carries no such payload.
//
//   if (auto* r = As<command::CorvaneServerResponseError>(err); r && r->StatusCode == 409) ...
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace vantrel::command {

struct CorvaneServerResponseError {
  std::string RequestText;  // method, a blank, the path with the UUIDs in place
  int64_t StatusCode = 0;
  std::string Body;  // empty when not available

  // "%s %d %s": the three fields joined by single blanks (ends in a blank
  // when the body is empty).
  std::string Message() const;
};

// An Error whose payload is the given reply error and whose text is its
// Message().
Error NewCorvaneServerResponseError(std::string request_text, int64_t status_code, std::string body);

// Turns a failure of a generated REST operation into the server-reply error
// when it is one: an openapi::GenericOpenAPIError made from a reply of status
// 300 or above becomes a CorvaneServerResponseError with `request_text`, the
// reply's numeric status code (whatever reason phrase the server sent) and
// the reply body. Every other error, and no error, is returned unchanged.
Error WrapCorvaneServerResponseError(std::string request_text, Error err);

}  // namespace vantrel::command

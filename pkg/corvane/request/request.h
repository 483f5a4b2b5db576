// One entry of a client object's request queue, and how the request worker
// runs it.
#pragma once

#include <memory>
#include <optional>

#include "pkg/corvane/command/command.h"
#include "platform/channel.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::request {

struct Request {
  std::shared_ptr<command::Command> Command{};
  // One-slot queue that receives the command's result; null for a command
  // whose caller does not wait.
  std::shared_ptr<Channel<Error>> Done{};
  // The caller's own context; none unless the caller asked to run the
  // command under it.
  std::optional<vantrel::Context> Context{};
};

// Runs Exec and then HookResult and returns the hook's result. `ctx` is the
// worker's context (it carries the project and edge UUIDs); a request with a
// context of its own runs under that context with the worker's two UUIDs
// added.
Error DoRequest(const Context& ctx, const Request& req, openapi::APIClient& api);

}  // namespace vantrel::request

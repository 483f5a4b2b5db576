// The request interface of a client object, which the upload engine holds.
#pragma once

#include <memory>

#include "pkg/corvane/command/command.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::corvane {

class Client {
 public:
  virtual ~Client() = default;
  // Queues the command (waiting while the queue is full) and returns; the
  // result reaches the caller only through the command's hook. An error only
  // when the client is not open (then nothing runs, not even the hook).
  virtual Error AsyncCommand(std::shared_ptr<command::Command> cmd) = 0;
  // As SyncCommand, but the command runs under `ctx` (with the client's
  // project and edge UUIDs added) instead of the client's own context; a
  // `ctx` that ends while the queue is full ends the wait.
  // Kept for completeness; unused by the command.
  virtual Error ContextIndependentSyncCommand(const Context& ctx, std::shared_ptr<command::Command> cmd) = 0;
  // The configured edge UUID.
  virtual Uuid GetEdgeUUID() const = 0;
  // Queues the command, waits until the worker has run it and its hook, and
  // returns the hook's result.
  virtual Error SyncCommand(std::shared_ptr<command::Command> cmd) = 0;
};

}  // namespace vantrel::corvane

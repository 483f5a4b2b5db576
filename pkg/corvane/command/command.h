// Server commands: every exchange with the corvane server is a record that
// carries the values of one request and an optional result hook. A command
// does not send itself: a client object's request worker runs Exec, which
// performs the request with the generated REST client and keeps the decoded
// reply, and then HookResult, which hands reply and error to the hook. The
// hook's result is the command's result; with no hook it is success.
//
//   auto cmd = std::make_shared<command::GetMeasurement>();
//   cmd->MeasurementUUID = id;
//   cmd->ResultHooker = [store](const openapi::Measurement* m, Error err) -> Error { ... };
//   Error err = client.SyncCommand(cmd);
//
// Records are handed around as std::shared_ptr<command::Command>; the retry
// loop hands the same record again after a failure, and a failed Exec never
// touches the kept reply. A hook runs on the request worker of the client
// that runs the command, never on the caller's thread: it must not capture
// references into a caller's stack (capture values or shared_ptrs) and must
// not wait for a command of the same client.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "pkg/corvane/command/server_response_error.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::openapi {
class APIClient;
}

namespace vantrel::command {

// One server operation.
class Command {
 public:
  virtual ~Command() = default;
  // Performs the request with `api` under `ctx` (which carries the project
  // and edge UUIDs, see WithContext) and keeps the decoded reply.
  virtual Error Exec(const Context& ctx, openapi::APIClient& api) = 0;
  // Calls the result hook with the kept reply and `err` and returns what it
  // returns; without a hook: no error, whatever `err` is.
  virtual Error HookResult(Error err) = 0;
};

// The hook of a command that keeps a reply: the reply (null until an Exec
// succeeded) and the error of the last Exec.
template <class Reply>
using ReplyHooker = std::function<Error(const Reply* reply, Error err)>;
// The hook of the two chunk uploads: the size sent and the error.
using SizeHooker = std::function<Error(uint32_t size, Error err)>;
// The hook of a command that keeps no reply.
using ErrorHooker = std::function<Error(Error err)>;

// The common part of every command that keeps a reply.
template <class Reply>
class ReplyCommand : public Command {
 public:
  ReplyHooker<Reply> ResultHooker;

  Error HookResult(Error err) override {
    if (!ResultHooker) return {};
    return ResultHooker(resp_.get(), std::move(err));
  }

  // The reply of the last successful Exec, or null.
  const Reply* Resp() const { return resp_.get(); }

 protected:
  // The end of every Exec that keeps a reply: a failure leaves the kept reply
  // as it was and is returned as the server-reply error where it is one; a
  // success keeps the new reply (null for a reply without a body).
  template <class ApiResult>
  Error Finish(std::string request_text, ApiResult&& result) {
    if (result.err) return WrapCorvaneServerResponseError(std::move(request_text), std::move(result.err));
    resp_ = std::move(result.model);
    return {};
  }

 private:
  std::shared_ptr<const Reply> resp_;  // resp
};

}  // namespace vantrel::command

// The client object: the only way the tool talks to a corvane server. It
// owns one generated REST client for one server and project, a request queue
// and a single request worker that runs the queued commands strictly one
// after another, each over a fresh connection carrying the credential's
// token header. As a daemon::Resource it is opened (which starts the worker
// and, through Open, asks the server's version and the caller's identity)
// and closed (which runs what is still queued and ends the worker).
//
//   auto c = corvane::NewCorvane(cfg);            // fails on an unusable client certificate
//   if (!c) return c.error();
//   (*c)->Open(ctx);
//   Error err = (*c)->SyncCommand(cmd);
//   (*c)->Close();
//
// What ends the whole run reaches the owner through Failed(): that context
// ends, its Cause() being the error. It is an unsupported server version (not
// valid, or below 2.5.0): "required corvane api version is '2.5.0', but
// current version is '<v>'"; or a request refused for good (the server's
// certificate not trusted or not for its host, the client certificate
// refused or missing, a proxy refusing the tunnel or the request, a 4xx
// reply to the version inquiry: command::RefusedVersionInquiry), which every
// request would meet again: "cannot use corvane server '<url>': <cause>".
// The owner watches it while the run goes on (poll Failed().Done(), or wait
// on Failed().Token()) and ends the run with Failed().Cause(). The first
// such error stays.
//
// Concurrency (callers may be on any thread; hooks run on the worker):
// - queue_ pointer and worker_: guarded by mu_.
// - the request queue itself (capacity kRequestQueueSize; callers wait while
//   it is full): guarded by the Channel's own lock.
// - a synchronous caller's one-slot result queue: guarded by its Channel's
//   lock; the worker never waits on it.
// - api_ (generated client; its configuration's HTTP client and default
//   headers): guarded by confinement to the worker thread once Open returned.
// - failed_: guarded by Context's own lock; cancelled only by the worker.
// - everything else: fixed at construction, read-only.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pkg/corvane/client.h"
#include "pkg/corvane/config.h"
#include "pkg/corvane/request/request.h"
#include "pkg/daemon/resource.h"
#include "platform/channel.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::http {
class ClientCertificate;
}

namespace vantrel::corvane {

// Requests a client object holds before a caller has to wait.
inline constexpr size_t kRequestQueueSize = 10;
// The lowest server API version the tool speaks.
inline constexpr const char* kRequiredVersion = "2.5.0";

class Corvane final : public Client, public daemon::Resource {
 public:
  ~Corvane() override;  // closes an open client first
  Corvane(const Corvane&) = delete;
  Corvane& operator=(const Corvane&) = delete;

  // daemon::Resource. Open queues the version inquiry and then the identity
  // inquiry (GET /auth/users/me for the "X-Corvane-Token" header, else GET
  // /auth/edges/me) and starts the worker.
  Error Open(const Context& ctx) override;
  // Closes the queue and returns once the worker has run every request still
  // queued (hooks included) and has ended.
  Error Close() override;

  // Creates the queue, queues `inquiries` in order (at most
  // kRequestQueueSize) without result queue and starts the worker, whose
  // context is `ctx` with the project and edge UUIDs added: the requests
  // without a context of their own end when `ctx` ends.
  Error OpenWithInquire(const Context& ctx, std::vector<std::shared_ptr<command::Command>> inquiries);

  // Client.
  Error AsyncCommand(std::shared_ptr<command::Command> cmd) override;
  Error ContextIndependentSyncCommand(const Context& ctx, std::shared_ptr<command::Command> cmd) override;
  Uuid GetEdgeUUID() const override { return edge_uuid_; }
  Error SyncCommand(std::shared_ptr<command::Command> cmd) override;

  Client& GetClient() { return *this; }

  // Ends, with the error as its Cause, once the server's API version turned
  // out to be unsupported or a request was refused for good (see the top of
  // this file).
  Context Failed() const { return failed_; }

  // The API base: the server URL followed by "/api".
  const std::string& ApiBase() const { return api_base_; }

 private:
  friend Result<std::shared_ptr<Corvane>> NewCorvane(Config cfg);
  explicit Corvane(Config cfg);

  Error Enqueue(const Context& wait_ctx, request::Request req);
  void Work(Context ctx, std::shared_ptr<Channel<request::Request>> queue);
  void DoOne(const Context& ctx, const request::Request& req);

  Config cfg_;
  std::string api_base_;
  std::unique_ptr<openapi::APIClient> api_;
  std::shared_ptr<const http::ClientCertificate> cert_;  // null: none
  Uuid project_uuid_;
  Uuid edge_uuid_;

  Context failed_;
  CancelCauseFunc fail_;

  std::mutex mu_;  // guards queue_ and worker_
  std::shared_ptr<Channel<request::Request>> queue_;
  std::jthread worker_;
};

// Builds a client object. A client certificate that is configured but cannot
// be loaded (a missing key path included) is an error: the tool does not go
// on without the authentication the user asked for.
Result<std::shared_ptr<Corvane>> NewCorvane(Config cfg);

}  // namespace vantrel::corvane

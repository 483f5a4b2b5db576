#include "pkg/corvane/corvane.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "pkg/corvane/command/context_values.h"
#include "pkg/corvane/command/failure.h"
#include "pkg/corvane/command/inquiry_commands.h"
#include "pkg/corvane/version.h"
#include "pkg/log/log.h"
#include "pkg/openapi/corvane/client.h"
#include "pkg/openapi/corvane/model_edge.h"
#include "pkg/openapi/corvane/model_get_version_200_response.h"
#include "pkg/openapi/corvane/model_user.h"
#include "platform/go_text.h"

namespace vantrel::corvane {
namespace {

using namespace std::chrono_literals;

// The HTTP client settings of one request.
http::Options RequestOptions(const std::shared_ptr<const http::ClientCertificate>& cert, bool insecure,
                             Duration timeout) {
  http::Options o;
  o.connect_timeout = 7s;
  o.keep_alive_interval = 15s;
  o.tls_handshake_timeout = 15s;
  o.expect_continue_timeout = 2s;
  o.timeout = timeout;
  o.proxy = http::ProxyMode::kFromEnvironment;
  o.client_certificate = cert;
  o.insecure_skip_verify = insecure;
  return o;
}

// The command's type as the trace line names it: "*command.GetVersion".
std::string TypeName(const command::Command& cmd) {
  // typeid looks through the reference to the actual command class, since Command has virtual
  // methods.
  const char* mangled = typeid(cmd).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  // __cxa_demangle allocates its result with malloc, so it needs free; a null pointer is fine
  // here.
  std::free(demangled);
  std::string_view rest = name;
  if (rest.starts_with("vantrel::")) rest.remove_prefix(9);
  std::string out = "*";
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest.substr(i, 2) == "::") {
      out += '.';
      // Steps over the second colon, so "vantrel::command::GetVersion" becomes
      // "*command.GetVersion".
      ++i;
    } else {
      out += rest[i];
    }
  }
  return out;
}

// Shared by the user and edge inquiries; Reply must offer a static GetName that takes a reply
// pointer. A failure is logged and returned, but does not end failed_.
template <class Reply>
command::ReplyHooker<Reply> IdentityHook(std::string api_base, Uuid edge_uuid) {
  return [api_base = std::move(api_base), edge_uuid](const Reply* reply, Error err) -> Error {
    if (err) {
      log::W("failed connecting `", api_base, "`: ", err.Message());
      return err;
    }
    log::I("connect as ", Reply::GetName(reply), " (", edge_uuid.String(), ")");
    return {};
  };
}

}  // namespace

Result<std::shared_ptr<Corvane>> NewCorvane(Config cfg) {
  std::shared_ptr<const http::ClientCertificate> cert;
  // An empty certificate path skips loading, even when a key path is set.
  if (!cfg.TLSClientCertificate.empty()) {
    auto loaded = http::LoadClientCertificate(cfg.TLSClientCertificate, cfg.TLSClientPrivateKey);
    if (!loaded) return Fail(Errorf("failed to load client certificate: {}", loaded.error()));
    cert = std::move(*loaded);
  }
  std::shared_ptr<Corvane> c(new Corvane(std::move(cfg)));
  // Must be set before Open starts the worker, which reads cert_ without the lock.
  c->cert_ = std::move(cert);
  return c;
}

// The later initialisers read cfg_, and members are initialised in declaration order, so cfg_ must
// be declared ahead of them.
Corvane::Corvane(Config cfg)
    : cfg_(std::move(cfg)),
      api_base_(cfg_.URL + "/api"),
      project_uuid_(cfg_.ProjectUUID),
      edge_uuid_(cfg_.EdgeUUID),
      failed_(Context::Background()) {
  auto conf = openapi::NewConfiguration();
  conf->DefaultHeader.clear();
  conf->UserAgent = cfg_.UserAgent;
  conf->Debug = false;
  openapi::ServerConfiguration server;
  server.URL = api_base_;
  conf->Servers = openapi::ServerConfigurations{server};
  conf->OperationServers.clear();
  api_ = openapi::NewAPIClient(std::move(conf));
  std::tie(failed_, fail_) = WithCancelCause(Context::Background());
}

Corvane::~Corvane() { (void)Close(); }  // a destructor has no one to tell

Error Corvane::Open(const Context& ctx) {
  auto version = std::make_shared<command::GetVersion>();
  version->ResultHooker = [api_base = api_base_, fail = fail_](const openapi::GetVersion200Response* reply,
                                                               Error err) -> Error {
    // A refusal ends the run once the worker has it (DoOne); any other
    // failure is dropped.
    if (err) {
      Error refused = command::RefusedVersionInquiry(err);
      return refused ? refused : err;
    }
    Version v{openapi::GetVersion200Response::GetVersion(reply)};
    if (!v.IsValid() || v.LessThan(kRequiredVersion)) {
      Error unsupported =
          Errorf("required corvane api version is '{}', but current version is '{}'", kRequiredVersion, v.String());
      fail(unsupported);
      return unsupported;
    }
    log::I("connect to `", api_base, "` ver ", v.String());
    return {};
  };

  std::shared_ptr<command::Command> identity;
  if (cfg_.Credential && cfg_.Credential->Header() == credential::kApiTokenHeader) {
    auto user = std::make_shared<command::GetMeAsUser>();
    user->ResultHooker = IdentityHook<openapi::User>(api_base_, edge_uuid_);
    identity = std::move(user);
  } else {
    auto edge = std::make_shared<command::GetMeAsEdge>();
    edge->ResultHooker = IdentityHook<openapi::Edge>(api_base_, edge_uuid_);
    identity = std::move(edge);
  }
  return OpenWithInquire(ctx, {std::move(version), std::move(identity)});
}

Error Corvane::OpenWithInquire(const Context& ctx, std::vector<std::shared_ptr<command::Command>> inquiries) {
  // Checked first because the loop below ignores the result of TrySend, which does not wait for
  // room.
  if (inquiries.size() > kRequestQueueSize) {
    return Errorf("corvane client: {} inquiries exceed the request queue of {}", inquiries.size(), kRequestQueueSize);
  }
  std::lock_guard lock(mu_);
  // Close leaves queue_ set, so a closed client cannot be opened again.
  if (queue_) return Error::New("corvane client: already opened");
  auto queue = std::make_shared<Channel<request::Request>>(kRequestQueueSize);
  for (auto& cmd : inquiries) queue->TrySend(request::Request{.Command = std::move(cmd)});
  // Published after the inquiries are in, so they come before any caller's command.
  queue_ = queue;
  Context worker_ctx = command::WithContext(ctx, project_uuid_, edge_uuid_);
  worker_ = std::jthread([this, worker_ctx, queue] { Work(worker_ctx, queue); });
  return {};
}

Error Corvane::Close() {
  std::shared_ptr<Channel<request::Request>> queue;
  std::jthread worker;
  {
    std::lock_guard lock(mu_);
    queue = queue_;
    // The thread is moved out under the lock but joined outside it: a hook on the worker may need
    // the same lock to enqueue a command. A repeated call finds no thread to join.
    worker = std::move(worker_);
  }
  if (queue) queue->Close();
  if (worker.joinable()) worker.join();
  return {};
}

Error Corvane::Enqueue(const Context& wait_ctx, request::Request req) {
  std::shared_ptr<Channel<request::Request>> queue;
  {
    std::lock_guard lock(mu_);
    // Send can wait on a full queue, so it works on a copy of the pointer; holding the lock
    // meanwhile would block Close.
    queue = queue_;
  }
  if (!queue) return Error::New("corvane client is not open");
  if (Error err = queue->Send(wait_ctx, std::move(req))) {
    if (Is(err, kErrChannelClosed)) return Error::New("corvane client is closed");
    return err;
  }
  return {};
}

// Returns once the command is queued. With no Done channel, its result reaches the command's hook
// but not this caller.
Error Corvane::AsyncCommand(std::shared_ptr<command::Command> cmd) {
  return Enqueue(Context::Background(), request::Request{.Command = std::move(cmd)});
}

Error Corvane::SyncCommand(std::shared_ptr<command::Command> cmd) {
  // Room for one answer lets the worker deliver it without waiting. Do not call this from a hook:
  // the worker would wait for itself.
  auto done = std::make_shared<Channel<Error>>(1);
  if (Error err = Enqueue(Context::Background(), request::Request{.Command = std::move(cmd), .Done = done})) {
    return err;
  }
  // The worker answers every request it takes, also after its context ended.
  Result<Error> result = done->Recv(Context::Background());
  return result ? *result : result.error();
}

Error Corvane::ContextIndependentSyncCommand(const Context& ctx, std::shared_ptr<command::Command> cmd) {
  auto done = std::make_shared<Channel<Error>>(1);
  // Here ctx limits the wait for a place in the queue and travels with the request; the wait for
  // the answer below does not watch it.
  if (Error err = Enqueue(ctx, request::Request{.Command = std::move(cmd), .Done = done, .Context = ctx})) {
    return err;
  }
  Result<Error> result = done->Recv(Context::Background());
  return result ? *result : result.error();
}

void Corvane::Work(Context ctx, std::shared_ptr<Channel<request::Request>> queue) {
  while (true) {
    // Waits on the background context, not ctx, so that requests queued after ctx ended are still
    // taken and answered.
    Result<request::Request> next = queue->Recv(Context::Background());
    if (!next) break;  // closed and drained
    bool trace = log::Enabled(log::LogLevel::Trace);
    Clock::time_point start = Clock::now();
    DoOne(ctx, *next);
    if (trace) {
      log::T(fmt::format("corvane client do `{}` consume {}", TypeName(*next->Command),
                         go_text::FormatDuration(Clock::now() - start)));
    }
  }
}

void Corvane::DoOne(const Context& ctx, const request::Request& req) {
  Error result;
  try {
    // A fresh HTTP client per request: no connection is shared between two.
    api_->GetConfig().HTTPClient = std::make_shared<const openapi::HTTPClient>(
        RequestOptions(cert_, cfg_.TLSSkipServerCertVerification, cfg_.RequestTimeout));
    if (cfg_.Credential) {
      api_->GetConfig().AddDefaultHeader(cfg_.Credential->Header(), cfg_.Credential->Token(ctx, *api_));
    }
    result = request::DoRequest(ctx, req, *api_);
  } catch (const std::exception& e) {
    // A throwing hook must not leave a waiting caller without an answer.
    result = Errorf("corvane client: request failed: {}", e.what());
  }
  // Every later request would meet the same refusal: the owner ends the run.
  if (command::Classify(result) == command::Failure::kRefused) fail_(command::RefusedConnection(cfg_.URL, result));
  if (req.Done) {
    req.Done->TrySend(std::move(result));
    req.Done->Close();
  }
}

}  // namespace vantrel::corvane

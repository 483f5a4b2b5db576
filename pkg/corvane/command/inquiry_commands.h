// The inquiries a client object makes when it opens: the server's API
// version and the caller's identity. None of them reads a UUID from the
// request context.
#pragma once

#include "pkg/corvane/command/command.h"
#include "pkg/corvane/command/replies.h"

namespace vantrel::command {

// GET /v1/version. Removes a default "Authorization" header before sending;
// the token header still goes with the request.
class GetVersion final : public ReplyCommand<openapi::GetVersion200Response> {
 public:
  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

// GET /auth/users/me.
class GetMeAsUser final : public ReplyCommand<openapi::User> {
 public:
  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

// GET /auth/edges/me.
class GetMeAsEdge final : public ReplyCommand<openapi::Edge> {
 public:
  Error Exec(const Context& ctx, openapi::APIClient& api) override;
};

}  // namespace vantrel::command

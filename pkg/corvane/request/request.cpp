/*
 * Runs one queued command; Exec's error always passes through HookResult, so the hook can replace
 * or clear it.
 */
#include "pkg/corvane/request/request.h"

#include "pkg/corvane/command/context_values.h"

namespace vantrel::request {

Error DoRequest(const Context& ctx, const Request& req, openapi::APIClient& api) {
  if (!req.Context) return req.Command->HookResult(req.Command->Exec(ctx, api));
  // The end of `ctx` does not reach `own`.
  Context own = command::WithContext(*req.Context, command::ProjectUUID(ctx), command::EdgeUUID(ctx));
  return req.Command->HookResult(req.Command->Exec(own, api));
}

}  // namespace vantrel::request

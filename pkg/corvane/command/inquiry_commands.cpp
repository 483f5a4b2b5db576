/*
 * Sends the three opening inquiries through the generated client and hands each outcome, with its
 * request text, to Finish.
 */
#include "pkg/corvane/command/inquiry_commands.h"

#include "pkg/openapi/corvane/client.h"

namespace vantrel::command {

Error GetVersion::Exec(const Context& ctx, openapi::APIClient& api) {
  // This edits the client's shared configuration; Corvane::DoOne sets the credential's header
  // again before the next request.
  api.GetConfig().DefaultHeader.erase("Authorization");
  return Finish("GET /v1/version", api.VersionVersionAPI.GetVersion(ctx).Execute());
}

Error GetMeAsUser::Exec(const Context& ctx, openapi::APIClient& api) {
  return Finish("GET /auth/users/me", api.AuthenticationServiceMeAPI.GetMe(ctx).Execute());
}

Error GetMeAsEdge::Exec(const Context& ctx, openapi::APIClient& api) {
  return Finish("GET /auth/edges/me", api.AuthenticationServiceEdgesAPI.GetMeAsEdge(ctx).Execute());
}

}  // namespace vantrel::command

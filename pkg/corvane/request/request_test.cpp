#include "pkg/corvane/request/request.h"

#include <gtest/gtest.h>

#include "pkg/corvane/command/context_values.h"
#include "pkg/openapi/corvane/client.h"

namespace vantrel::request {
namespace {

// Notes the context it ran under and what its hook was given.
class ProbeCommand final : public command::Command {
 public:
  Error Exec(const Context& ctx, openapi::APIClient&) override {
    project = command::ProjectUUID(ctx);
    edge = command::EdgeUUID(ctx);
    cancelled = ctx.Done();
    return Error::New("exec result");
  }
  Error HookResult(Error err) override {
    hooked = err.Message();
    return Error::New("hook result");
  }
  Uuid project, edge;
  bool cancelled = false;
  std::string hooked;
};

TEST(DoRequestTest, RunsUnderTheRequestsOwnContextWithTheWorkersUuids) {
  Uuid project = Uuid::New(), edge = Uuid::New();
  auto [worker_parent, cancel_worker] = WithCancel(Context::Background());
  Context worker = command::WithContext(worker_parent, project, edge);
  cancel_worker();  // the worker's context has ended; the request's own has not
  auto probe = std::make_shared<ProbeCommand>();
  auto api = openapi::NewAPIClient(openapi::NewConfiguration());

  Error got = DoRequest(worker, Request{.Command = probe, .Context = Context::Background()}, *api);
  EXPECT_EQ(got.Message(), "hook result");
  EXPECT_EQ(probe->hooked, "exec result");
  EXPECT_EQ(probe->project, project);
  EXPECT_EQ(probe->edge, edge);
  EXPECT_FALSE(probe->cancelled);

  (void)DoRequest(worker, Request{.Command = probe}, *api);  // the outcome looked at is the probe's
  EXPECT_TRUE(probe->cancelled);                             // without an own context it runs under the worker's
}

}  // namespace
}  // namespace vantrel::request

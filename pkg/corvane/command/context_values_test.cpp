/*
 * Checks the round trip of both UUIDs through a derived context and the process exit when they are
 * absent.
 */
#include "pkg/corvane/command/context_values.h"

#include <gtest/gtest.h>

namespace vantrel::command {
namespace {

TEST(ContextValuesTest, CarriesBothUuids) {
  Uuid project = Uuid::New(), edge = Uuid::New();
  auto [parent, cancel] = WithCancel(Context::Background());
  Context ctx = WithContext(parent, project, edge);
  EXPECT_EQ(ProjectUUID(ctx), project);
  EXPECT_EQ(EdgeUUID(ctx), edge);
  cancel();
  EXPECT_TRUE(ctx.Done());  // still a child of the given context
}

TEST(ContextValuesDeathTest, MissingValuesStopTheProcess) {
  // EXPECT_EXIT runs the statement in a child process and matches both its exit code and its
  // stderr text.
  EXPECT_EXIT(ProjectUUID(Context::Background()), testing::ExitedWithCode(2), "unexpected context for projectUUID");
  EXPECT_EXIT(EdgeUUID(Context::Background()), testing::ExitedWithCode(2), "unexpected context for edgeUUID");
}

}  // namespace
}  // namespace vantrel::command

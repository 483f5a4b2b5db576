// The task manager against the fake corvane server and a JSON-file store.
#include "internal/pkg/uploader/task_manager.h"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "internal/pkg/uploader/engine_test_fixtures.h"
#include "internal/pkg/uploader/task/executor.h"
#include "pkg/corvane/command/inquiry_commands.h"
#include "pkg/corvane/credential/credential.h"
#include "pkg/db/jsondb/database.h"
#include "pkg/log/log.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/temp_dir.h"

namespace vantrel::uploader {
namespace {

using test::LevelGuard;
using namespace std::chrono_literals;
using test::FakeCorvaneServer;

// The fake server is reached with this token in every test here that makes clients, and the
// listing test needs none because it opens no pool.
constexpr const char* kToken = "task-manager-test-token";

std::shared_ptr<model::Database> OpenStore(const std::filesystem::path& dir) {
  return test::OpenJsonStore(test::WriteJsonStore(dir, test::OneMeasurement()));
}

TEST(UploaderTaskManagerTest, StreamUploadOnlyFromVersion290) {
  LevelGuard quiet(log::LogLevel::Warn);
  test::TempDir tmp;
  auto db = OpenStore(tmp / "store");
  struct Case {
    std::string version;
    bool stream;
  };
  // 2.10.1 is the case that catches a comparison by text: as a string it sorts before 2.9.0, while
  // by its numbers 10 is above 9. The unparsable version must count as too old, not as an error.
  const Case cases[] = {{"2.8.9", false}, {"not-a-version", false}, {"2.9.0", true}, {"2.10.1", true}};
  for (const Case& c : cases) {
    FakeCorvaneServer::Options options;
    options.version = c.version;
    FakeCorvaneServer server(options);
    // A new server and manager per version keep one case's version from answering for the next.
    TaskManager tm(db, test::ClientConfigFor(server, kToken), 10ms, 20ms, nullptr, false);
    EXPECT_FALSE(tm.ClientSupportsPbStreamUpload());  // no pool yet
    ASSERT_FALSE(tm.OpenClients(Context::Background(), 2));
    // The first executor holds client 0: once a command of it has come
    // back, the version inquiry before it has run its hook.
    auto ex = tm.AcquireTaskExecutor(Context::Background());
    ASSERT_TRUE(ex);
    ASSERT_FALSE(ex->SyncCommand(Context::Background(), std::make_shared<command::GetMeAsUser>()));
    EXPECT_EQ(tm.ClientSupportsPbStreamUpload(), c.stream) << c.version;
    tm.ReleaseTaskExecutor(*ex);
    EXPECT_FALSE(tm.CloseClients());
    EXPECT_FALSE(tm.ClientSupportsPbStreamUpload());  // the pool is gone
    EXPECT_FALSE(tm.CloseClients());                  // nothing to close
  }
}

TEST(UploaderTaskManagerTest, ExecutorsComeFromTheCurrentPool) {
  LevelGuard quiet(log::LogLevel::Warn);
  test::TempDir tmp;
  FakeCorvaneServer server;
  auto db = OpenStore(tmp / "store");
  TaskManager tm(db, test::ClientConfigFor(server, kToken), 10ms, 20ms, nullptr, true);
  // The background context never ends, so this call returns only because a manager without a pool
  // gives null at once and does not wait for one.
  EXPECT_EQ(tm.AcquireTaskExecutor(Context::Background()), nullptr);  // no pool

  auto list = tm.ListPendingMeasurements(Context::Background());
  ASSERT_TRUE(list.has_value()) << list.error().Message();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].BaseTimes.size(), 1u);

  ASSERT_FALSE(tm.OpenClients(Context::Background(), 1));
  auto ex = tm.AcquireTaskExecutor(Context::Background());
  ASSERT_TRUE(ex);
  EXPECT_EQ(ex->DB, db);
  EXPECT_TRUE(ex->DataOnly);
  // The pool's single client is held by ex, so a wait under the background context would not end
  // here. The 30ms limit makes the wait give up and return null.
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30ms);
  EXPECT_EQ(tm.AcquireTaskExecutor(ctx), nullptr);  // the one client is taken
  tm.ReleaseTaskExecutor(*ex);
  // This would block for good if the release had not returned the only client, since nothing else
  // can free one.
  auto again = tm.AcquireTaskExecutor(Context::Background());
  ASSERT_TRUE(again);
  tm.ReleaseTaskExecutor(*again);
  ASSERT_FALSE(tm.CloseClients());
  EXPECT_EQ(tm.AcquireTaskExecutor(Context::Background()), nullptr);
}

TEST(UploaderTaskManagerTest, FailedListingIsWrapped) {
  test::TempDir tmp;
  auto db = std::make_shared<jsondb::Database>();
  db->DBPath = tmp / "file";
  // The store's path names a plain file where a directory is expected, so listing fails on its
  // own, without a server.
  test::WriteTextFile(db->DBPath, "not a directory");
  TaskManager tm(db, corvane::Config{}, 10ms, 20ms, nullptr, false);
  auto list = tm.ListPendingMeasurements(Context::Background());
  ASSERT_FALSE(list.has_value());
  // rfind with start position 0 can match only at the front, so the result is 0 for a message with
  // this prefix and npos otherwise.
  EXPECT_EQ(list.error().Message().rfind("measurements list error: ", 0), 0u) << list.error().Message();
}

}  // namespace
}  // namespace vantrel::uploader

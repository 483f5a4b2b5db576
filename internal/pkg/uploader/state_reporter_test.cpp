/*
 * Runs the real reporter task against files in a temporary directory. The tests cover the ways
 * Start can fail, the file's content as events arrive and time passes, its removal at Stop, and
 * many threads emitting at once. Content is polled rather than read at fixed moments, because the
 * task writes on its own schedule.
 */
#include "internal/pkg/uploader/state_reporter.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/pkg/uploader/engine_test_fixtures.h"
#include "pkg/log/log.h"
#include "tests/support/temp_dir.h"

namespace vantrel::uploader {
namespace {

using test::Event;
using test::LevelGuard;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so polling simply goes on.
std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls the file until it holds `want` (or, with `part`, contains it);
// false after three seconds.
bool WaitForContent(const fs::path& p, const std::string& want, bool part = false) {
  auto deadline = Clock::now() + 3s;
  while (Clock::now() < deadline) {
    std::string text = Read(p);
    if (part ? text.find(want) != std::string::npos : text == want) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Builds the entire file for an exact comparison; metrics is raw JSON, either null or an object.
std::string InfoText(std::string_view code, std::string_view error, std::string_view metrics) {
  return fmt::format(R"({{"status":{{"code":"{}","error":"{}","data_ids":null}},"metrics":{},)"
                     R"("UpdateTime":"0001-01-01T00:00:00Z"}})",
                     code, error, metrics);
}

TEST(UploaderStateReporterTest, WithoutPathNothingHappens) {
  StateReporter reporter;
  Error err = reporter.Start();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "info file path is not defined");
  // Far more than the queue's 20 places: if these were queued with no task to take them, the loop
  // would hang.
  for (int i = 0; i < 100; ++i) reporter.Emit(Event(true, 5));  // dropped, never blocks
  reporter.Stop();
}

TEST(UploaderStateReporterTest, StartFailures) {
  test::TempDir dir;
  StateReporter missing_dir;
  missing_dir.Path = (dir / "no-such-dir" / "info.json").string();
  // Needed to get past the interval check, which comes before the directory check.
  missing_dir.UpdateInterval = 10ms;
  Error err = missing_dir.Start();
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), testing::StartsWith("failed to access info file directory: "));

  // The parent directory is accessible, so Start passes that check and fails only at the write.
  fs::create_directory(dir / "occupied");
  StateReporter not_writable;
  not_writable.Path = (dir / "occupied").string();  // a directory where the file would go
  not_writable.UpdateInterval = 10ms;
  err = not_writable.Start();
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), testing::StartsWith("failed to create initial info file: "));
}

TEST(UploaderStateReporterTest, InfoFileFollowsTheEventsAndGoesAtStop) {
  LevelGuard quiet(log::LogLevel::Warn);
  test::TempDir dir;
  fs::path path = dir / "uploader.json";
  StateReporter reporter;
  reporter.Path = path.string();
  reporter.UpdateInterval = 20ms;
  // Chosen to fall between two ticks: the rate appears after about 1 s, the status turns quiet at
  // 1.5 s, and the next tick at about 2 s halves the rate to 4000. Both expected texts thus exist
  // for about half a second.
  reporter.ConnectedWindow = 1500ms;
  ASSERT_FALSE(reporter.Start());
  EXPECT_EQ(Read(path), InfoText("disconnected", "", "null"));  // written before Start returns

  reporter.Emit(Event(true, 1000));
  // Within the window the status is "connected"; the bit rate shows once a
  // second has passed, and stays for that second.
  EXPECT_TRUE(WaitForContent(path, InfoText("connected", "", R"({"bitrate":8000})"))) << Read(path);
  EXPECT_TRUE(WaitForContent(path, InfoText("quiet", "", R"({"bitrate":8000})"))) << Read(path);

  // Only a part is compared from here on, since the bit rate keeps changing with the ticks.
  reporter.Emit(Event(true, 0, "quota \"exceeded\""));
  EXPECT_TRUE(WaitForContent(path, R"("code":"error","error":"quota \"exceeded\"")", true)) << Read(path);

  reporter.Stop();
  EXPECT_FALSE(fs::exists(path));
  reporter.Emit(Event(true, 0));  // after Stop: dropped
  // A second Stop finds no queue and returns.
  reporter.Stop();
}

TEST(UploaderStateReporterTest, ManyEmittersAtOnce) {
  LevelGuard quiet(log::LogLevel::Warn);
  test::TempDir dir;
  StateReporter reporter;
  reporter.Path = (dir / "info.json").string();
  reporter.UpdateInterval = 1ms;
  ASSERT_FALSE(reporter.Start());
  {
    // Leaving this scope joins the eight threads, so their 1600 events are sent before Stop. That
    // is far beyond the queue's room, so emitters may have to wait while the task also writes the
    // file about every millisecond.
    std::vector<std::jthread> emitters;
    for (int t = 0; t < 8; ++t) {
      emitters.emplace_back([&] {
        for (int i = 0; i < 200; ++i) reporter.Emit(Event(true, 1));
      });
    }
  }
  reporter.Stop();
  EXPECT_FALSE(fs::exists(dir / "info.json"));
}

}  // namespace
}  // namespace vantrel::uploader

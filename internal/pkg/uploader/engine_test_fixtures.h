// Small pieces that the engine's unit tests share: the log level for the
// length of a scope, log lines without colour codes, client settings for a
// fake server, a small opened JSON-file store and the reporter's events.
// Test code only.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "internal/pkg/uploader/task/state.h"
#include "pkg/corvane/config.h"
#include "pkg/corvane/credential/credential.h"
#include "pkg/db/jsondb/database.h"
#include "pkg/log/log.h"
#include "platform/context.h"
#include "platform/uuid.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"

namespace vantrel::test {

// Log lines without colour codes, so that a test can match their text. A
// test that reads log lines names it (ASSERT_TRUE(kNoColour)) before the
// first line is written.
inline const bool kNoColour = (setenv("NO_COLOR", "1", 1), true);

// Sets the process-wide log level for the life of the guard.
class LevelGuard {
 public:
  explicit LevelGuard(log::LogLevel level) : saved_(log::CurrentLevel.load()) { log::CurrentLevel = level; }
  ~LevelGuard() { log::CurrentLevel = saved_; }
  LevelGuard(const LevelGuard&) = delete;
  LevelGuard& operator=(const LevelGuard&) = delete;

 private:
  log::LogLevel saved_;
};

// Settings of a client object for `server`, with fresh project and edge
// UUIDs.
inline corvane::Config ClientConfigFor(const FakeCorvaneServer& server, const std::string& token) {
  corvane::Config cfg;
  cfg.URL = server.URL();
  cfg.ProjectUUID = Uuid::New();
  cfg.EdgeUUID = Uuid::New();
  cfg.Credential = credential::NewAPIToken(token);
  cfg.RequestTimeout = std::chrono::seconds(10);
  return cfg;
}

// A measurement with one base time and the given sequences.
inline JsonStore OneMeasurement(std::vector<SequenceDir> sequences = {}) {
  JsonStore store;
  store.base_times.push_back({.id = 1, .time = 1700000000000000000});
  store.sequences = std::move(sequences);
  return store;
}

// A JSON-file store opened on `dir`.
inline std::shared_ptr<jsondb::Database> OpenJsonStore(const std::filesystem::path& dir) {
  auto db = std::make_shared<jsondb::Database>();
  db->DBPath = dir;
  EXPECT_FALSE(db->Open(Context::Background()));
  return db;
}

// An event of the executors.
inline task::State Event(bool connected, uint32_t upload_size, std::string error = "") {
  return task::State{.Connected = connected, .UploadSize = upload_size, .Error = std::move(error)};
}

}  // namespace vantrel::test

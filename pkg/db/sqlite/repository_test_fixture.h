// For the repository tests: a SQLite store opened on a file that the edge
// daemon's builder wrote, and a trace of the entity statements that a call
// runs.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pkg/db/sqlite/database.h"
#include "pkg/log/log.h"
#include "tests/support/sqlite_export.h"
#include "tests/support/temp_dir.h"

namespace vantrel::sqlite::testing {

class RepositoryTest : public ::testing::Test {
 protected:
  // Writes the store, lets `edit` change the file, and opens it; with
  // `traced`, statements are traced at log level trace (see Traced).
  void Open(const test::SqliteStore& store, bool traced = false,
            const std::function<void(const std::filesystem::path&)>& edit = {}) {
    test::WriteSqliteStore(path_, store);
    if (edit) edit(path_);
    if (traced) setenv("AGENT_TRACE_DB", "1", 1);
    db_ = std::make_unique<Database>(path_.string());
    ::testing::internal::CaptureStdout();
    Error err = db_->Open(ctx_);
    ::testing::internal::GetCapturedStdout();
    unsetenv("AGENT_TRACE_DB");
    ASSERT_FALSE(err) << err.Message();
  }
  void TearDown() override {
    if (db_) {
      EXPECT_FALSE(db_->Close());
    }
  }

  // The trace lines that `call` produces.
  template <class F>
  std::vector<std::string> Traced(F&& call) {
    const log::LogLevel level = log::CurrentLevel;
    log::CurrentLevel = log::LogLevel::Trace;
    ::testing::internal::CaptureStdout();
    call();
    const std::string out = ::testing::internal::GetCapturedStdout();
    log::CurrentLevel = level;
    std::vector<std::string> lines;
    for (size_t at = out.find("db driver "); at != std::string::npos; at = out.find("db driver ", at + 1)) {
      lines.push_back(out.substr(at, out.find('\n', at) - at));
    }
    return lines;
  }

  test::TempDir dir_{"vantrel-sqlite-repo"};
  std::filesystem::path path_ = dir_ / "x#1" / "edge.db";
  Context ctx_ = Context::Background();
  std::unique_ptr<Database> db_;
};

// Stores the id of `sequence`, and its chunks' reference, as the SQL
// expression `form` makes it from the canonical text ("upper({})", {} is the
// column), as a file of another writer may hold it.
inline void StoreSequenceIdAs(const std::filesystem::path& path, const Uuid& sequence, const std::string& form) {
  for (const auto& [table, column] : {std::pair{"chunks", "sequence_chunks"}, std::pair{"sequences", "id"}}) {
    test::SqliteRows(path, std::string("UPDATE ") + table + " SET " + column + " = " +
                               fmt::format(fmt::runtime(form), column) + " WHERE " + column + " = '" +
                               sequence.String() + "'");
  }
}

// A change set holding what `set` puts in it.
template <class Update, class F>
Update Changed(F set) {
  Update u;
  set(u);
  return u;
}

}  // namespace vantrel::sqlite::testing

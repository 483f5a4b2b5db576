// Opening SQLite stores on real files: new files, the edge daemon's current
// and older layouts, the connection settings, the trace switch, the error
// form of each failing step, interrupts, size and store transactions.
#include "pkg/db/sqlite/database.h"

#include <cstdlib>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/entity/errors.h"
#include "pkg/log/log.h"
#include "tests/support/export_tree.h"
#include "tests/support/sqlite_export.h"
#include "tests/support/temp_dir.h"

namespace vantrel::sqlite {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Sets an environment variable for the scope.
class ScopedEnv {
 public:
  // The name pointer is kept, not copied, so it must outlive the object; the tests pass string
  // literals. At scope end the variable is removed, whatever it held before.
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  const char* name_;
};

// Each test gets its own temporary directory and path_ below it. The fixture creates neither the
// export directory nor a store, so a test that opens a new file must first create path_'s parent.
// dir_ is declared before path_ because path_ is built from it.
class DatabaseTest : public testing::Test {
 protected:
  // Reads the schema table through the test helper rather than the store under test. SQLite's
  // internal objects are filtered out, and the order by name lets callers compare the whole list
  // with ElementsAre.
  std::vector<std::string> Names(std::string_view type) {
    std::vector<std::string> names;
    for (auto& row : test::SqliteRows(path_, "SELECT name FROM sqlite_master WHERE type = '" + std::string(type) +
                                                 "' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
      names.push_back(row[0]);
    }
    return names;
  }
  std::string SchemaText() {
    return test::SqliteValue(path_, "SELECT group_concat(type || ' ' || name || ' ' || coalesce(sql, ''), '\n') "
                                    "FROM (SELECT * FROM sqlite_master ORDER BY name)");
  }

  test::TempDir dir_{"vantrel-sqlite-db"};
  // Export directories hold a '#' (the server URL's port).
  fs::path path_ = dir_ / "http+127.0.0.1#8080" / "0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01" / "edge.db";
  Context ctx_ = Context::Background();
};

TEST_F(DatabaseTest, NewFileGetsTablesTriggersAndSettings) {
  fs::create_directories(path_.parent_path());
  Database db(path_.string());
  // Open reports the migration on standard output, so the capture has to start before it.
  testing::internal::CaptureStdout();
  ASSERT_FALSE(db.Open(ctx_));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("migrated total_chunk_size and total_chunk_count for existing sequences in " +
                             path_.string() + "\n"));
  EXPECT_THAT(Names("table"), ElementsAre("base_times", "chunks", "measurements", "sequences"));
  EXPECT_THAT(Names("trigger"),
              ElementsAre("trg_chunks_delete_update_sequence_size", "trg_chunks_insert_update_sequence_size"));
  // The plain path was opened: nothing was made where a URI would have cut it.
  EXPECT_THAT(test::SqliteValue(path_, "PRAGMA journal_mode"), "wal");
  // 2 is SQLite's incremental mode. It is recorded in the file, as WAL mode is, so the helper can
  // see both from outside the store's own connections.
  EXPECT_THAT(test::SqliteValue(path_, "PRAGMA auto_vacuum"), "2");
  EXPECT_FALSE(fs::exists(dir_ / "http+127.0.0.1"));
  auto list = db.Measurement()->List(ctx_, true);
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_TRUE(list->empty());

  auto size = db.Size();
  ASSERT_TRUE(size);
  // While the store is open, Size also counts the write-ahead log and shared-memory files next to
  // the main one. The sum takes in only those that exist.
  int64_t want = static_cast<int64_t>(fs::file_size(path_));
  for (const char* suffix : {"-wal", "-shm"}) {
    if (fs::exists(path_.string() + suffix)) want += static_cast<int64_t>(fs::file_size(path_.string() + suffix));
  }
  EXPECT_EQ(*size, want);
  EXPECT_FALSE(db.Close());
  // Closed: the -wal is folded back and gone, Size is the main file alone.
  EXPECT_EQ(*db.Size(), static_cast<int64_t>(fs::file_size(path_)));
}

// Foreign keys, busy timeout, cache size and synchronous belong to a connection and are not kept
// in the file, so the pool has to apply them itself. The test asks a pool built from the same
// ConnectionSettings directly.
TEST_F(DatabaseTest, ConnectionSettingsTakeEffectOnEveryConnection) {
  fs::create_directories(path_.parent_path());
  auto pool = sqlrt::OpenSqlite(path_.string(), ConnectionSettings());
  ASSERT_TRUE(pool);
  std::vector<std::string> got;
  for (const char* pragma : {"PRAGMA auto_vacuum", "PRAGMA foreign_keys", "PRAGMA journal_mode", "PRAGMA synchronous",
                             "PRAGMA busy_timeout", "PRAGMA cache_size"}) {
    // An Error is true when it holds a failure, so ASSERT_FALSE means success. The callback
    // returns an empty Error to let the query go on.
    ASSERT_FALSE((*pool)->Query(ctx_, pragma, {}, [&](const sqlrt::Row& row) {
      got.emplace_back(row.Text(0));
      return Error();
    }));
  }
  EXPECT_THAT(got, ElementsAre("2", "1", "wal", "1", "5000", "-256"));
  // Without the URI flag a '#' in the path is an ordinary character and not the start of a
  // fragment.
  EXPECT_FALSE((ConnectionSettings().open_flags & SQLITE_OPEN_URI));
  EXPECT_TRUE((ConnectionSettings().open_flags & SQLITE_OPEN_SHAREDCACHE));
}

TEST_F(DatabaseTest, DaemonFileIsLeftUnchangedAndCostsNoWriteToOpen) {
  test::SqliteMeasurement m;
  m.base_times = {{.time = 1'700'000'000'000'000'000}};
  m.sequences = {test::SqliteSequence{.chunks = {"abc", "de"}}};
  test::WriteSqliteStore(path_, {.measurements = {m}});
  const std::string before = test::SqliteDump(path_);

  ScopedEnv trace("AGENT_TRACE_DB", "1");
  // The log level is global to the process. It is put back before the first assertion, because a
  // failing ASSERT returns at once and would leave later tests at trace level.
  const log::LogLevel level = log::CurrentLevel;
  log::CurrentLevel = log::LogLevel::Trace;
  testing::internal::CaptureStdout();
  Database db(path_.string());
  Error err = db.Open(ctx_);
  const std::string out = testing::internal::GetCapturedStdout();
  log::CurrentLevel = level;
  ASSERT_FALSE(err) << err.Message();
  ASSERT_FALSE(db.Close());

  EXPECT_EQ(test::SqliteDump(path_), before);
  // The migration only looked: no statement of it wrote, and none of it
  // began a transaction.
  EXPECT_THAT(out, HasSubstr("db driver Query (consume "));
  // With tracing on, each migration statement would show up here with its text, so a missing
  // CREATE or ALTER means that none was run.
  EXPECT_THAT(out, Not(HasSubstr("CREATE")));
  EXPECT_THAT(out, Not(HasSubstr("ALTER")));
  EXPECT_THAT(out, Not(HasSubstr("db driver Tx(")));
  // The store's own statements are never traced.
  EXPECT_THAT(out, Not(HasSubstr("trg_chunks")));
  EXPECT_THAT(out, Not(HasSubstr("UPDATE sequences")));
  size_t statements = 0;
  // Counts the trace lines by their common prefix; searching on from at + 1 steps past the match
  // just found.
  for (size_t at = out.find("db driver "); at != std::string::npos; at = out.find("db driver ", at + 1)) ++statements;
  // The bound keeps opening a current file cheap: a migration that began to look at the schema
  // piece by piece would exceed it.
  EXPECT_LE(statements, 20u) << out;
}

TEST_F(DatabaseTest, OlderLayoutsAreMigratedAndBackFilled) {
  for (test::SqliteLayout layout : {test::SqliteLayout::kNullTotals, test::SqliteLayout::kNoTotalColumns}) {
    SCOPED_TRACE(static_cast<int>(layout));
    test::SqliteMeasurement m;
    m.base_times = {{.time = 1'700'000'000'000'000'000}};
    // "abc" and "de" make 5 bytes in 2 chunks, the totals the back-fill has to compute. The
    // sequence without chunks must end up with 0 and 0, not with absent totals.
    const test::SqliteSequence with{.chunks = {"abc", "de"}};
    const test::SqliteSequence without{};
    m.sequences = {with, without};
    test::WriteSqliteStore(path_, {.layout = layout, .measurements = {m}});
    Database db(path_.string());
    testing::internal::CaptureStdout();
    ASSERT_FALSE(db.Open(ctx_));
    testing::internal::GetCapturedStdout();
    auto list = db.Measurement()->List(ctx_, true);
    ASSERT_TRUE(list) << list.error().Message();
    ASSERT_EQ(list->size(), 1u);
    ASSERT_EQ((*list)[0].Sequences.size(), 2u);
    // Sequences are told apart by UUID, so the check does not depend on the order in which they
    // are loaded.
    for (const schema::Sequence& s : (*list)[0].Sequences) {
      const bool has = s.UUID == with.uuid;
      EXPECT_EQ(s.TotalChunkSize, std::optional<uint64_t>(has ? 5 : 0));
      EXPECT_EQ(s.TotalChunkCount, std::optional<uint64_t>(has ? 2 : 0));
    }
    EXPECT_THAT(Names("trigger"),
                ElementsAre("trg_chunks_delete_update_sequence_size", "trg_chunks_insert_update_sequence_size"));
    ASSERT_FALSE(db.Close());
  }
}

TEST_F(DatabaseTest, FailingStepsNameThemselvesAndLeaveTheFileAsItWas) {
  struct Case {
    std::string name;
    std::function<void()> write;
    std::string error;
    // A readable file is compared by what it holds: opening a file may
    // write its header (the settings), never its content.
    bool readable = false;
  };
  const std::vector<Case> cases = {
      {"not SQLite", [&] { test::WriteTextFile(path_, std::string(4096, 'x')); },
       "failed creating schema resources: file is not a database"},
      {"truncated",
       [&] {
         test::SqliteMeasurement m;
         m.sequences = {test::SqliteSequence{.chunks = std::vector<std::string>(200, std::string(2000, 'c'))}};
         test::WriteSqliteStore(path_, {.measurements = {m}});
         // 200 chunks of 2000 bytes need about 400 KB, so cutting the file to 12288 bytes keeps a
         // valid header but loses most of the pages it refers to.
         fs::resize_file(path_, 4096 * 3);
       },
       "failed creating schema resources: database disk image is malformed"},
      {"column missing",
       [&] {
         test::SqliteMeasurement m;
         m.sequences = {test::SqliteSequence{.chunks = {"abc"}}};
         test::WriteSqliteStore(path_, {.layout = test::SqliteLayout::kNullTotals, .measurements = {m}});
         // The migration finds the column missing and tries to add it back. SQLite refuses to add
         // a NOT NULL column that has no default, which gives the expected error.
         test::SqliteRows(path_, "ALTER TABLE chunks DROP COLUMN chunk");
       },
       "failed creating schema resources: Cannot add a NOT NULL column with default value NULL", true},
      {"sequence stored twice",
       [&] {
         test::SqliteMeasurement m;
         m.sequences = {test::SqliteSequence{.uuid = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2aff")}};
         test::WriteSqliteStore(path_, {.measurements = {m}});
         // The upper-case copy is a different text, so the key accepts it, yet both texts parse to
         // the same UUID. Only the step that reads the ids can notice that.
         test::SqliteRows(path_,
                          "INSERT INTO sequences (id, measurement_sequences, total_chunk_size, total_chunk_count) "
                          "SELECT upper(id), measurement_sequences, 0, 0 FROM sequences");
       },
       "failed reading sequence ids: sequence 0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2aff is stored twice, as "
       "\"0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2aff\" and \"0B6A3D2E-95F4-4C0F-8D8A-5F3E6B1C2AFF\"",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the whole directory also clears -wal and -shm files, which would otherwise be
    // applied to the next case's file.
    fs::remove_all(path_.parent_path());
    fs::create_directories(path_.parent_path());
    c.write();
    // The unreadable files cannot be dumped through SQLite, so they are compared byte by byte.
    auto content = [&] { return c.readable ? test::SqliteDump(path_) : test::ReadTextFile(path_); };
    const std::string before = content();
    Database db(path_.string());
    Error err = db.Open(ctx_);
    EXPECT_EQ(err.Message(), c.error + " (in " + path_.string() + ")");
    // Compared inside EXPECT_TRUE so that a failure does not print the whole file.
    EXPECT_TRUE(content() == before);
  }
}

TEST_F(DatabaseTest, NoPathFailsTheConnectionStepAndLeavesNothingOpen) {
  Database db("");
  // With an empty path the message carries no "(in ...)" part, unlike the errors of the later
  // steps.
  EXPECT_EQ(db.Open(ctx_).Message(), "failed opening connection to sqlite: sqlrt: no database path");
  EXPECT_FALSE(db.Close());
}

TEST_F(DatabaseTest, EndedContextFailsTheFirstStepAndTouchesNothing) {
  // This older layout needs migrating, so unchanged bytes show that the migration never got to
  // write, not even the header settings.
  test::WriteSqliteStore(path_, {.layout = test::SqliteLayout::kNullTotals});
  const std::string before = test::ReadTextFile(path_);
  auto [ctx, cancel] = WithCancel(ctx_);
  cancel();
  Database db(path_.string());
  EXPECT_EQ(db.Open(ctx).Message(), "failed creating schema resources: context canceled (in " + path_.string() + ")");
  EXPECT_TRUE(test::ReadTextFile(path_) == before);
}

TEST_F(DatabaseTest, SizeOfAMissingFileIsItsLookUpError) {
  // Size is called without Open: it looks at the files and needs no connection.
  Database db(path_.string());
  auto size = db.Size();
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().Message(), "stat " + path_.string() + ": no such file or directory");
}

TEST_F(DatabaseTest, StoreTransactionCommitsAndRefusesANestedOne) {
  fs::create_directories(path_.parent_path());
  Database db(path_.string());
  testing::internal::CaptureStdout();
  ASSERT_FALSE(db.Open(ctx_));
  testing::internal::GetCapturedStdout();
  auto tx = db.Tx(ctx_);
  ASSERT_TRUE(tx) << tx.error().Message();
  // The transaction hands out the database's own repositories. The chunk repository is the same
  // one even for two different random ids.
  EXPECT_EQ((*tx)->Measurement(), db.Measurement());
  EXPECT_EQ((*tx)->Chunk(Uuid::New()), db.Chunk(Uuid::New()));
  auto nested = (*tx)->Tx(ctx_);
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().Message(), "entity: cannot start a transaction within a transaction");
  // The refused nested start leaves the outer transaction usable, so it still commits.
  EXPECT_FALSE((*tx)->Commit());
  EXPECT_FALSE(db.Close());
}

TEST_F(DatabaseTest, ExecuterRunsUnderForeignKeysAndUntraced) {
  fs::create_directories(path_.parent_path());
  ScopedEnv trace("AGENT_TRACE_DB", "yes");
  const log::LogLevel level = log::CurrentLevel;
  log::CurrentLevel = log::LogLevel::Trace;
  testing::internal::CaptureStdout();
  Database db(path_.string());
  Error open = db.Open(ctx_);
  // The random sequence id matches no row, so the insert can fail only if foreign keys are
  // enforced on the connection the executer uses.
  Error err = db.Executer(Uuid::New())->Exec(ctx_, "INSERT INTO chunks (chunk, sequence_chunks) VALUES (?, ?)",
                                              {std::string("abc"), Uuid::New()});
  // A statement that succeeds is run as well, so both outcomes are covered by the check that
  // nothing was traced.
  Error fine = db.Executer(Uuid::New())->Exec(ctx_, "PRAGMA incremental_vacuum", {});
  const std::string out = testing::internal::GetCapturedStdout();
  log::CurrentLevel = level;
  ASSERT_FALSE(open);
  EXPECT_EQ(err.Message(), "FOREIGN KEY constraint failed (in " + path_.string() + ")");
  EXPECT_FALSE(fine);
  EXPECT_THAT(out, Not(HasSubstr("INSERT INTO chunks")));
  EXPECT_THAT(out, Not(HasSubstr("incremental_vacuum")));
  EXPECT_FALSE(db.Close());
}

TEST(DatabaseDeathTest, DeleteToFitSizeStopsTheProcess) {
  // The threadsafe style starts the test binary afresh for the dying statement instead of only
  // forking, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Database db("/nonexistent/edge.db");
  // The call has to end the process with code 2 and print the text to standard error. The database
  // is never opened, so the path need not exist.
  EXPECT_EXIT((void)db.DeleteToFitSize(Context::Background(), 1), testing::ExitedWithCode(2),
              "sqlite: DeleteToFitSize must not be called directly; use separated database instead");
}

}  // namespace
}  // namespace vantrel::sqlite

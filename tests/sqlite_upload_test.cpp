// End-to-end tests of `vantrel upload` on SQLite exports: files written by
// the test as the edge daemon writes them, the built executable run as a
// child process against the fake corvane server, and what the server, the
// table, the exit status and the file show after.
#include <signal.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/chunk_blobs.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/process.h"
#include "tests/support/read_only_path.h"
#include "tests/support/received_chunks.h"
#include "tests/support/sample_store.h"
#include "tests/support/sqlite_export.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_output.h"
#include "tests/support/zip_builder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kBinary = VANTREL_BINARY;
// Parse gives an optional that is dereferenced unchecked, so these literals must stay well-formed
// UUIDs.
const Uuid kProject = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");
const Uuid kOtherProject = *Uuid::Parse("7c2e9a10-3b4d-4e5f-8a6b-9c0d1e2f3a4b");
// 2024-01-02T03:04:05.678Z
constexpr int64_t kBaseTimeNanos = 1704164645678000000;

// A complete measurement (named, ended, completed) as the edge daemon keeps
// it, with recorder-like chunks of about `chunk_size` bytes.
test::SqliteMeasurement Complete(int sequences = 2, int chunks = 3, int64_t base_time = kBaseTimeNanos,
                                 size_t chunk_size = 200) {
  // The sample is built in the JSON-store form and then converted, so both kinds of store are
  // tested with data from one generator. Callers shift base_time by whole seconds to tell
  // measurements apart in the table.
  return test::SqliteFromJson(test::SampleStore(
      {.sequences = sequences, .chunks = chunks, .chunk_size = chunk_size, .base_time = base_time}));
}

class SqliteUploadTest : public testing::Test {
 protected:
  // The work directory has to exist before the run, since Args() passes it as --work-dir and
  // WorkDirGone() would throw on a path that does not exist.
  void SetUp() override { fs::create_directories(work_); }

  void StartServer() { server_ = std::make_unique<test::FakeCorvaneServer>(); }

  // root/<escaped server>/<project>/<name>
  fs::path DbPath(const fs::path& root, std::string_view name = "edge.db", const Uuid& project = kProject) const {
    // The command line built by Args() names no server. The directory name carries the URL, so a
    // tree built for one fake server cannot be reused with another.
    return test::JsonStoreDir(root, server_->URL(), project, name);
  }

  // Global flags belong before the command and the others after it. Args({"x.zip"}, {"--log",
  // "info"}) gives `--log info upload --api-token t --work-dir <wd> x.zip`.
  std::vector<std::string> Args(std::vector<std::string> extra, std::vector<std::string> global = {}) const {
    std::vector<std::string> args = std::move(global);
    for (const char* a : {"upload", "--api-token", "t", "--work-dir"}) args.emplace_back(a);
    args.push_back(work_.string());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  test::ProcessResult Run(std::vector<std::string> extra, std::vector<std::string> global = {},
                          std::map<std::string, std::string> env = {}) {
    test::ProcessOptions o = test::CleanUploadEnv();
    // Map insert keeps an entry that is already there, so `env` can add a variable but not replace
    // one that CleanUploadEnv() sets.
    o.set_env.insert(env.begin(), env.end());
    return test::RunProcess(kBinary, Args(std::move(extra), std::move(global)), 120s, o);
  }

  // Uploads the tree in place, so that its files can be read afterwards.
  test::ProcessResult RunInPlace(const fs::path& root, std::vector<std::string> global = {},
                                 std::map<std::string, std::string> env = {}) {
    return Run({"--experimental-upload-directory", root.string()}, std::move(global), std::move(env));
  }

  // Every chunk of the measurement reached the server exactly once, in order.
  void ExpectAllChunksOnce(const test::SqliteMeasurement& m) {
    EXPECT_EQ(test::ChunksReceivedOtherwise(server_->Api(), m), "");
  }

  // The directory itself must still exist; what has to be gone is its content.
  bool WorkDirGone() const { return fs::is_empty(work_); }

  test::TempDir tmp_;
  // This is initialised from tmp_, so it must stay declared after it.
  fs::path work_ = tmp_ / "wd";
  std::unique_ptr<test::FakeCorvaneServer> server_;
};

// One file holds a completed measurement and one still marked as collecting, because the upload
// leaves the two differently: the first stays as a row with its sent marks, the second disappears.
// The run works in place so that the file can be queried afterwards.
TEST_F(SqliteUploadTest, StoreIsUploadedCompletelyAndLeftAsTheEngineLeavesIt) {
  StartServer();
  const test::SqliteMeasurement complete = Complete(2, 4);
  // Ended while still collecting: once its data is sent, the engine deletes
  // it from the store (base times, sequences and chunks go with it).
  test::SqliteMeasurement collecting = Complete(1, 3, kBaseTimeNanos + 1'000'000'000);
  collecting.collection_state = "COLLECTING";
  const fs::path root = tmp_ / "export";
  const fs::path db = DbPath(root);
  test::WriteSqliteStore(db, {.measurements = {complete, collecting}});

  // The two messages checked below are looked for at level info. Log lines go to stdout, which is
  // why stderr can still be required to be empty.
  test::ProcessResult r = RunInPlace(root, {"--log", "info"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, HasSubstr("Detected a complete measurement. Uploading it with all metadata."));
  EXPECT_THAT(r.out, HasSubstr("migrated total_chunk_size and total_chunk_count for existing sequences in " +
                               db.string() + "\n"));
  ExpectAllChunksOnce(complete);
  ExpectAllChunksOnce(collecting);
  auto on_server = server_->Api().Measurement(complete.uuid.String());
  ASSERT_TRUE(on_server);
  EXPECT_EQ(on_server->name, "run");
  EXPECT_TRUE(on_server->ended);
  EXPECT_TRUE(on_server->completed);
  ASSERT_TRUE(server_->Api().Measurement(collecting.uuid.String()));
  EXPECT_FALSE(server_->Api().Measurement(collecting.uuid.String())->completed);
  // The table drops the fraction of a second: 03:04:05.678 shows as 03:04:05Z, and the measurement
  // started one second later as 03:04:06Z.
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(complete.uuid)), HasSubstr("2024-01-02T03:04:05Z    uploaded "));
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(collecting.uuid)), HasSubstr("2024-01-02T03:04:06Z    uploaded "));
  EXPECT_THAT(r.out, HasSubstr("uploading... "));

  // The store: no chunk left, totals at zero, every step recorded as sent;
  // the measurement that was still collecting is gone with everything of it.
  EXPECT_EQ(test::SqliteValue(db, "SELECT count(*) FROM chunks"), "0");
  // The query sorts by id, so the two expected rows are put in order with min and max; this relies
  // on Uuid comparing the way its text does. Finding exactly two rows also shows that the
  // collecting measurement's sequence was deleted.
  EXPECT_EQ(test::SqliteRows(db, "SELECT id, total_chunk_size, total_chunk_count FROM sequences ORDER BY id"),
            (std::vector<std::vector<std::string>>{
                {std::min(complete.sequences[0].uuid, complete.sequences[1].uuid).String(), "0", "0"},
                {std::max(complete.sequences[0].uuid, complete.sequences[1].uuid).String(), "0", "0"}}));
  EXPECT_EQ(test::SqliteRows(db, "SELECT id, id_uploaded, base_time_type_uploaded, ended_uploaded, completed_uploaded, "
                                 "validation FROM measurements"),
            (std::vector<std::vector<std::string>>{{complete.uuid.String(), "1", "1", "1", "1", "VALID"}}));
  EXPECT_EQ(test::SqliteRows(db, "SELECT uploaded, measurement_basetimes FROM base_times"),
            (std::vector<std::vector<std::string>>{{"1", complete.uuid.String()}}));
  EXPECT_EQ(test::SqliteValue(db, "PRAGMA integrity_check"), "ok");
  // The plain path was opened: nothing was made where a URI would have cut
  // it at the '#' of the server directory.
  ASSERT_THAT(db.string(), HasSubstr("#"));
  EXPECT_FALSE(fs::exists(db.string() + "-wal"));
  for (const auto& entry : fs::directory_iterator(root)) EXPECT_THAT(entry.path().filename().string(), HasSubstr("#"));
  EXPECT_TRUE(WorkDirGone());

  // A second run finds nothing left to send.
  const size_t uploads = server_->Requests("POST", ".*/stream_upload").size();
  r = RunInPlace(root);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(complete.uuid)), HasSubstr(" uploaded "));
  // The row says "uploaded" again even though nothing was sent, so the table alone could not show
  // this. The count of upload requests has to stay where it was before the second run.
  EXPECT_EQ(server_->Requests("POST", ".*/stream_upload").size(), uploads);
}

// Both measurements share one file, so the selection has to work inside a store and not just
// between stores.
TEST_F(SqliteUploadTest, SelectionExcludesTheOthersAndSetsTheirMarksBack) {
  StartServer();
  const test::SqliteMeasurement keep = Complete(1, 2);
  test::SqliteMeasurement skip = Complete(1, 2, kBaseTimeNanos + 1'000'000'000);
  // A value other than VALID is used so that the last check can tell the old value being put back
  // from a fixed one being written.
  skip.validation = "TRASHED";
  const fs::path root = tmp_ / "export";
  const fs::path db = DbPath(root);
  test::WriteSqliteStore(db, {.measurements = {keep, skip}});
  test::ProcessResult r = Run({"-m", keep.uuid.String(), "--experimental-upload-directory", root.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectAllChunksOnce(keep);
  EXPECT_FALSE(server_->Api().Measurement(skip.uuid.String()));
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(skip.uuid)), HasSubstr(" excluded "));
  // The excluded measurement reads as before the run: its chunks are there
  // and its validation is the one it had.
  EXPECT_EQ(test::SqliteRows(db, "SELECT validation, (SELECT count(*) FROM chunks) FROM measurements WHERE id = '" +
                                     skip.uuid.String() + "'"),
            (std::vector<std::vector<std::string>>{{"TRASHED", "2"}}));
}

// The two stores lie side by side in one project directory and reach the program in a zip, so this
// also covers unpacking and the emptied work directory.
TEST_F(SqliteUploadTest, ExportWithJsonFileAndSqliteStoresUploadsBoth) {
  StartServer();
  const fs::path root = tmp_ / "tree";
  const test::JsonStore json = test::SampleStore({.sequences = 1, .chunks = 4});
  test::WriteJsonStore(test::JsonStoreDir(root, server_->URL(), kProject, "20240102_030405.678"), json);
  // Sixty seconds after the base time, so its row reads 03:05:05Z where the JSON store's start is
  // 03:04:05Z.
  const test::SqliteMeasurement sqlite = Complete(2, 3, kBaseTimeNanos + 60'000'000'000);
  test::WriteSqliteStore(DbPath(root), {.measurements = {sqlite}});
  const fs::path zip = tmp_ / "export.zip";
  test::WriteZipOfTree(zip, root);

  // The flag adds the store's name to the rows: the directory name for the JSON store and edge.db
  // for the SQLite one.
  test::ProcessResult r = Run({"--show-database-filename", zip.string()});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  ExpectAllChunksOnce(sqlite);
  for (const test::SequenceDir& s : json.sequences) {
    // A JSON store keeps its chunks as file records, so their blobs are collected into a plain
    // list before the same whole-vector comparison as in ExpectAllChunksOnce().
    std::vector<std::string> want;
    for (const test::ChunkFile& c : s.chunks) want.push_back(c.blob);
    EXPECT_EQ(server_->Api().ReceivedChunks(json.measurement.String(), s.uuid.String()), want);
  }
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(json.measurement)), HasSubstr(" 20240102_030405.678 "));
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(json.measurement)), HasSubstr(" uploaded "));
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(sqlite.uuid)), HasSubstr(" edge.db "));
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(sqlite.uuid)), HasSubstr("2024-01-02T03:05:05Z    uploaded "));
  EXPECT_TRUE(server_->Api().Measurement(sqlite.uuid.String())->completed);
  EXPECT_TRUE(WorkDirGone());
}

// Two older table layouts are written as two files in one project. Both must end up like a current
// file, with the triggers in place and the totals filled, and must also be uploaded in the same
// run.
TEST_F(SqliteUploadTest, OlderFilesAreBackFilledAndUploaded) {
  StartServer();
  const fs::path root = tmp_ / "export";
  const test::SqliteMeasurement null_totals = Complete(2, 3);
  const test::SqliteMeasurement no_columns = Complete(1, 5, kBaseTimeNanos + 1'000'000'000);
  test::WriteSqliteStore(DbPath(root, "a.db"), {.layout = test::SqliteLayout::kNullTotals, .measurements = {null_totals}});
  test::WriteSqliteStore(DbPath(root, "b.db"),
                         {.layout = test::SqliteLayout::kNoTotalColumns, .measurements = {no_columns}});

  test::ProcessResult r = RunInPlace(root, {"--log", "info"});
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  ExpectAllChunksOnce(null_totals);
  ExpectAllChunksOnce(no_columns);
  for (const char* name : {"a.db", "b.db"}) {
    const fs::path db = DbPath(root, name);
    EXPECT_THAT(r.out, HasSubstr("migrated total_chunk_size and total_chunk_count for existing sequences in " +
                                 db.string() + "\n"));
    EXPECT_EQ(test::SqliteValue(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "2") << name;
    // This counts the rows that break the rule, so "0" is the good result. NULL <> 0 is not true
    // in SQL, so a total left at NULL would slip past the comparison and needs the IS NULL term.
    EXPECT_EQ(test::SqliteValue(db, "SELECT count(*) FROM sequences WHERE total_chunk_size <> 0 OR "
                                    "total_chunk_count <> 0 OR total_chunk_size IS NULL"),
              "0")
        << name;
  }
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(null_totals.uuid)), HasSubstr(" uploaded "));
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(no_columns.uuid)), HasSubstr(" uploaded "));
}

TEST_F(SqliteUploadTest, LongSequenceIsListedInPagesAndSentInOrder) {
  StartServer();
  // The sequence starts without chunks and is filled by hand, so the totals kept beside the chunks
  // have to be set by hand too. Chunks 0 to 2499 make 2500 data points and a final sequence number
  // of 2499.
  test::SqliteMeasurement m = Complete(1, 0);
  for (uint32_t i = 0; i < 2500; ++i) m.sequences[0].chunks.push_back(test::ChunkBlob(i, 64 + i % 7));
  m.sequences[0].total_data_points = 2500;
  m.sequences[0].expected_final_sequence_number = 2499;
  const fs::path root = tmp_ / "export";
  test::WriteSqliteStore(DbPath(root), {.measurements = {m}});
  test::ProcessResult r = RunInPlace(root);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  ExpectAllChunksOnce(m);
  EXPECT_EQ(test::SqliteValue(DbPath(root), "SELECT count(*) FROM chunks"), "0");
}

TEST_F(SqliteUploadTest, TraceShowsEntityStatementsOnlyAtLevelTrace) {
  StartServer();
  const fs::path root = tmp_ / "export";
  test::WriteSqliteStore(DbPath(root), {.measurements = {Complete(1, 2)}});
  // Tracing needs both the trace level and AGENT_TRACE_DB switched on. "1" and "true" are the
  // values used for on, "no" for off; the later runs take away one condition at a time.
  test::ProcessResult r = RunInPlace(root, {"--log", "trace"}, {{"AGENT_TRACE_DB", "1"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("TRACE [vantrel]: db driver Query (consume "));
  EXPECT_THAT(r.out, HasSubstr("FROM \"measurements\""));
  EXPECT_THAT(r.out, HasSubstr("DELETE FROM \"chunks\""));
  EXPECT_THAT(r.out, HasSubstr("): started\n"));
  // The store's own statements are not traced.
  std::string trace_lines;
  // Each pass cuts one trace line out of the output, from "db driver" to the line's end. Searching
  // the whole output instead would also hit text that does not come from the tracer. If the last
  // line has no newline, the length becomes very large and substr stops at the end of the string.
  for (size_t at = r.out.find("db driver"); at != std::string::npos; at = r.out.find("db driver", at + 1)) {
    trace_lines += r.out.substr(at, r.out.find('\n', at) - at) + "\n";
  }
  EXPECT_THAT(trace_lines, Not(HasSubstr("trg_chunks")));
  EXPECT_THAT(trace_lines, Not(HasSubstr("total_chunk_size = (SELECT")));

  // Asked for but below trace level: nothing; trace level alone: nothing.
  test::WriteSqliteStore(DbPath(root), {.measurements = {Complete(1, 2)}});
  r = RunInPlace(root, {"--log", "debug"}, {{"AGENT_TRACE_DB", "true"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("db driver")));
  // The run before has sent and deleted the chunks. Writing the store again gives this run data to
  // upload, so absent trace lines cannot come from having nothing to do.
  test::WriteSqliteStore(DbPath(root), {.measurements = {Complete(1, 2)}});
  r = RunInPlace(root, {"--log", "trace"}, {{"AGENT_TRACE_DB", "no"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("db driver")));
}

// Each bad file ends its own database with the error of the step that
// failed, naming the file, the run with exit status 1, and leaves the file as
// it was; the JSON-file store beside it is uploaded all the same.
TEST_F(SqliteUploadTest, BadFilesEndTheirDatabaseAndTheOthersGoOn) {
  StartServer();
  struct Case {
    std::string name;
    std::function<void(const fs::path& db)> write;
    std::string error;
    // Set up while the run lasts (a lock, a read-only path).
    std::function<std::shared_ptr<void>(const fs::path& db)> hold = nullptr;
    bool readable = true;  // compared by content; else byte for byte
  };
  const test::SqliteMeasurement good = Complete(1, 2);
  auto write_good = [&](const fs::path& db) { test::WriteSqliteStore(db, {.measurements = {good}}); };
  const std::vector<Case> cases = {
      {"not SQLite", [](const fs::path& db) { test::WriteTextFile(db, std::string(5000, 'z')); },
       "failed creating schema resources: file is not a database", nullptr, false},
      {"truncated",
       [](const fs::path& db) {
         test::SqliteMeasurement m = Complete(1, 40, kBaseTimeNanos, 2000);
         test::WriteSqliteStore(db, {.measurements = {m}});
         fs::resize_file(db, 3 * 4096);
       },
       "failed creating schema resources: database disk image is malformed", nullptr, false},
      {"locked past the busy wait", write_good, "failed creating schema resources: database is locked",
       [](const fs::path& db) { return std::make_shared<test::SqliteLock>(db); }},
      {"read-only file", write_good, "failed creating schema resources: attempt to write a readonly database",
       [](const fs::path& db) { return std::make_shared<test::ReadOnlyPath>(db); }},
      {"read-only directory", write_good, "failed creating schema resources: unable to open database file",
       [](const fs::path& db) { return std::make_shared<test::ReadOnlyPath>(db.parent_path()); }},
      {"column missing",
       [&](const fs::path& db) {
         test::WriteSqliteStore(db, {.layout = test::SqliteLayout::kNullTotals, .measurements = {good}});
         test::SqliteRows(db, "ALTER TABLE chunks DROP COLUMN chunk");
       },
       "failed creating schema resources: Cannot add a NOT NULL column with default value NULL"},
      {"validation outside its set",
       [&](const fs::path& db) {
         write_good(db);
         test::SqliteRows(db, "UPDATE measurements SET validation = 'BOGUS'");
       },
       "measurements row " + good.uuid.String() +
           ": column validation: unexpected value for measurement.Validation: BOGUS"},
      {"base-time type outside its set",
       [&](const fs::path& db) {
         write_good(db);
         test::SqliteRows(db, "UPDATE base_times SET type = 'SUNDIAL'");
       },
       "base_times row 1: column type: unexpected base time type: SUNDIAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = tmp_ / ("export-" + std::to_string(&c - cases.data()));
    const test::JsonStore json = test::SampleStore({.sequences = 1, .chunks = 2});
    test::WriteJsonStore(test::JsonStoreDir(root, server_->URL(), kProject, "20240102_030405.678"), json);
    const fs::path db = DbPath(root, "edge.db", kOtherProject);
    c.write(db);
    auto content = [&] { return c.readable ? test::SqliteDump(db) : test::ReadTextFile(db); };
    const std::string before = content();
    std::shared_ptr<void> held = c.hold ? c.hold(db) : nullptr;

    test::ProcessResult r = RunInPlace(root);
    held.reset();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(r.err, c.error + " (in " + db.string() + ")\n");
    EXPECT_TRUE(content() == before);
    EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(json.measurement)), HasSubstr(" uploaded "));
    EXPECT_EQ(server_->Api().ReceivedChunks(json.measurement.String(), json.sequences[0].uuid.String()).size(), 2u);
    EXPECT_EQ(test::RowOf(r.out, test::ShortUuid(good.uuid)), "");
    EXPECT_FALSE(server_->Api().Measurement(good.uuid.String()));
  }
}

// A run killed in the middle of the upload, then a second run on the same
// files: no chunk is lost, and at most the batch that was in flight is sent
// twice.
TEST_F(SqliteUploadTest, KilledRunResumesWithoutLoss) {
  StartServer();
  // Two sequences of 20 chunks at five to a request make about eight requests, so a kill at the
  // third leaves plenty for the second run.
  test::SqliteMeasurement m = Complete(2, 20, kBaseTimeNanos, 3000);
  const fs::path root = tmp_ / "export";
  test::WriteSqliteStore(DbPath(root), {.measurements = {m}});
  // A batch takes chunks while it is below the request size: five chunks of
  // about 3000 bytes to a request, one request at a time, each answered
  // slowly.
  const std::vector<std::string> flags = {"--upload-concurrency", "1", "--uploader-request-size", "12500",
                                          "--experimental-upload-directory", root.string()};
  // The delay widens the time in which a request is open, so the signal arrives while the upload
  // is still going on.
  server_->InjectFault("POST", ".*/stream_upload", test::Fault::Delay(150ms), test::FakeCorvaneServer::kAlways);
  test::ProcessOptions env = test::CleanUploadEnv();
  test::Process p = test::Process::Start(kBinary, Args(flags), env);
  // Requests go out one at a time, so seeing the third means that the first two were answered.
  ASSERT_TRUE(server_->WaitFor([&] { return server_->Requests("POST", ".*/stream_upload").size() >= 3; }, 60s));
  p.Signal(SIGKILL);
  test::ProcessResult killed = p.Wait(30s);
  // Ending by this signal proves that the run had not already finished, in which case the test
  // would say nothing about resuming.
  ASSERT_EQ(killed.term_signal, SIGKILL);
  server_->ClearFaults();

  // The same flags keep the batch at five chunks, which the limit on repeats below depends on.
  test::ProcessResult r = Run(flags);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(m.uuid)), HasSubstr(" uploaded "));
  size_t twice = 0;
  for (const test::SqliteSequence& s : m.sequences) {
    const std::vector<std::string> got = server_->Api().ReceivedChunks(m.uuid.String(), s.uuid.String());
    // A multiset is used because a chunk may arrive twice here, which ExpectAllChunksOnce() would
    // reject.
    std::multiset<std::string> seen(got.begin(), got.end());
    for (const std::string& blob : s.chunks) {
      EXPECT_GE(seen.count(blob), 1u) << "a chunk was lost";
      // This adds the copies beyond the first: a count of 1 adds 0 and a count of 2 adds 1. Taking
      // the minimum with 1 keeps a count of 0 from wrapping around in unsigned arithmetic.
      twice += seen.count(blob) - std::min<size_t>(seen.count(blob), 1);
    }
  }
  // Five is one batch: 4 x 3000 = 12000 is still below 12500, so a fifth chunk is taken. The
  // server may have kept a batch that the killed process had not yet deleted from its file, and
  // the second run then sends it again.
  EXPECT_LE(twice, 5u);
  EXPECT_TRUE(server_->Api().Measurement(m.uuid.String())->completed);
  EXPECT_EQ(test::SqliteValue(DbPath(root), "SELECT count(*) FROM chunks"), "0");
  EXPECT_EQ(test::SqliteValue(DbPath(root), "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace vantrel

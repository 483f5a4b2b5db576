// End-to-end tests of faults that belong to one measurement of a store: data
// that it cannot send, chunks its store counts but never lists, totals out of
// range, a sequence state that cannot be read. All but the last end that
// measurement only (its row "aborted", no completion), the others are
// uploaded, and the run ends with exit status 1 and an error that names the
// measurement. Stores are uploaded in place, so that the files can be read
// afterwards.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/chunk_blobs.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/process.h"
#include "tests/support/received_chunks.h"
#include "tests/support/sample_store.h"
#include "tests/support/sqlite_export.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_output.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kBinary = VANTREL_BINARY;
const Uuid kProject = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");
// 2024-01-02T03:04:05.678Z
constexpr int64_t kBaseTimeNanos = 1704164645678000000;
constexpr int64_t kSecond = 1'000'000'000;

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Runs `sql` (several statements) on the file through a connection of its
// own, as a damaged or foreign writer would.
void ExecSql(const fs::path& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::string msg = conn ? sqlite3_errmsg(conn) : "out of memory";
    sqlite3_close(conn);
    throw std::runtime_error(sql + ": " + msg);
  }
  sqlite3_close(conn);
}

// Adds chunks of `sequence` that the chunks index does not hold, as a damaged
// file has them: while they are written, the index reads as one that takes no
// row; then it reads as the full index again.
void AddChunksMissingFromIndex(const fs::path& db, const Uuid& sequence, const std::vector<std::string>& blobs) {
  auto index_sql = [&](const std::string& definition) {
    ExecSql(db, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = '" + definition +
                    "' WHERE name = 'chunk_sequence_chunks'");
  };
  index_sql("create index chunk_sequence_chunks on chunks (sequence_chunks) where 0");
  for (const std::string& blob : blobs) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : blob) hex += {kDigits[c >> 4], kDigits[c & 15]};
    ExecSql(db, "INSERT INTO chunks (chunk, sequence_chunks) VALUES (x'" + hex + "', '" + sequence.String() + "')");
  }
  index_sql("create index chunk_sequence_chunks on chunks (sequence_chunks)");
}

// A complete measurement (named, ended, "COMPLETED") with recorder-like
// chunks of about 200 bytes.
test::JsonStore CompleteJson(int sequences, int chunks, int64_t base_time) {
  return test::SampleStore({.sequences = sequences, .chunks = chunks, .base_time = base_time});
}

test::SqliteMeasurement CompleteSqlite(int sequences, int chunks, int64_t base_time) {
  return test::SqliteFromJson(CompleteJson(sequences, chunks, base_time));
}

class MeasurementFaultsTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(work_); }

  void StartServer(test::FakeCorvaneServer::Options options = {}) {
    server_ = std::make_unique<test::FakeCorvaneServer>(std::move(options));
  }

  // root/<escaped server>/<project>/<name>
  fs::path StorePath(std::string_view name) const { return test::JsonStoreDir(root_, server_->URL(), kProject, name); }

  // Uploads the export tree in place, with `flags` before the directory.
  test::ProcessResult RunInPlace(std::vector<std::string> flags = {}) {
    std::vector<std::string> args = {"--log", "info", "upload", "--api-token", "t", "--work-dir", work_.string()};
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back("--experimental-upload-directory");
    args.push_back(root_.string());
    return test::RunProcess(kBinary, args, 120s, test::CleanUploadEnv());
  }

  // Every chunk of the measurement reached the server exactly once, in
  // order, and the measurement was completed.
  void ExpectUploaded(const test::ProcessResult& r, const Uuid& m, const test::ChunksBySequence& chunks) {
    EXPECT_EQ(test::ChunksReceivedOtherwise(server_->Api(), m, chunks), "");
    auto on_server = server_->Api().Measurement(m.String());
    ASSERT_TRUE(on_server);
    EXPECT_TRUE(on_server->completed);
    EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(m)), HasSubstr(" uploaded "));
  }

  // The run ended with exit status 1 and one error line that holds each of
  // `err_parts`; the measurement's row reads "aborted" and it was not
  // completed on the server.
  void ExpectAborted(const test::ProcessResult& r, const Uuid& m, const std::vector<std::string>& err_parts) {
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("`" + test::ShortUuid(m) + "`"));
    for (const std::string& part : err_parts) EXPECT_THAT(r.err, HasSubstr(part));
    EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(m)), HasSubstr(" aborted ")) << test::LastTable(r.out);
    auto on_server = server_->Api().Measurement(m.String());
    if (on_server) {
      EXPECT_FALSE(on_server->completed);
    }
    EXPECT_TRUE(fs::is_empty(work_));
  }

  test::TempDir tmp_;
  fs::path work_ = tmp_ / "wd";
  fs::path root_ = tmp_ / "export";
  std::unique_ptr<test::FakeCorvaneServer> server_;
};

// Data of one measurement that cannot be sent ends that measurement only: the
// others of its file are uploaded, also when the bad one comes last and at
// concurrency 1. Nothing of it reaches the server after the fault, and what
// the store holds of it stays.
TEST_F(MeasurementFaultsTest, UnsendableDataEndsOnlyItsMeasurement) {
  struct Case {
    std::string name;
    std::function<void(test::SqliteMeasurement& bad)> damage;
    std::string err_part;
    int64_t bad_base_time;  // the listing's order is that of the base times
    std::vector<std::string> flags;
    std::string server_version = "2.9.0";
    bool bad_created = false;  // the server saw the bad measurement's creation
  };
  const std::vector<Case> cases = {
      {"no base time of its own type, sorting last, concurrency 1",
       [](test::SqliteMeasurement& bad) { bad.base_time_type = "NTP"; },
       "has no base time",
       kBaseTimeNanos + 9 * kSecond,
       {"--upload-concurrency", "1"}},
      {"a base-time type the server has no mapping for, sorting between",
       [](test::SqliteMeasurement& bad) { bad.base_time_type = "SUNDIAL"; },
       "unsupported base time type \"SUNDIAL\"",
       kBaseTimeNanos + kSecond,
       {}},
      {"a chunk that does not decode in the legacy form, sorting first",
       [](test::SqliteMeasurement& bad) {
         for (test::SqliteSequence& s : bad.sequences) s.chunks[1] = std::string("\x0a\x7f", 2) + "short";
       },
       "chunk ",
       kBaseTimeNanos - kSecond,
       {},
       "2.8.0",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer({.version = c.server_version});
    const test::SqliteMeasurement first = CompleteSqlite(2, 3, kBaseTimeNanos);
    const test::SqliteMeasurement second = CompleteSqlite(1, 2, kBaseTimeNanos + 2 * kSecond);
    test::SqliteMeasurement bad = CompleteSqlite(2, 3, c.bad_base_time);
    c.damage(bad);
    const fs::path db = StorePath("edge.db");
    test::WriteSqliteStore(db, {.measurements = {first, bad, second}});

    test::ProcessResult r = RunInPlace(c.flags);
    ExpectAborted(r, bad.uuid, {c.err_part, " (in " + db.string() + ")"});
    ExpectUploaded(r, first.uuid, test::ChunksOf(first));
    ExpectUploaded(r, second.uuid, test::ChunksOf(second));
    for (const test::SqliteSequence& s : bad.sequences) {
      EXPECT_THAT(server_->Api().ReceivedChunks(bad.uuid.String(), s.uuid.String()), IsEmpty());
    }
    if (!c.bad_created) {
      EXPECT_THAT(server_->Requests("", ".*" + bad.uuid.String() + ".*"), IsEmpty());
    }
    EXPECT_EQ(test::SqliteValue(db, "SELECT count(*) FROM chunks"), "6");
    fs::remove_all(root_);
  }
}

// A sequence state that is not JSON holds its sequence with a warning that
// names the file. With the switch on (the default) its chunks are sent and
// the measurement completes; with it off they stay, the measurement is not
// completed and its row shows the bytes held, counted from the chunk files.
TEST_F(MeasurementFaultsTest, UnreadableSequenceStateHoldsItsSequence) {
  StartServer();
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    bool held;
  };
  for (const Case& c :
       {Case{"uploaded even if suspended", {}, false}, Case{"held back", {"--upload-even-if-suspended=false"}, true}}) {
    SCOPED_TRACE(c.name);
    const test::JsonStore store = CompleteJson(2, 3, kBaseTimeNanos);
    const fs::path dir = test::WriteJsonStore(StorePath("20240102_030405.678"), store);
    const test::SequenceDir& damaged = store.sequences[0];
    const fs::path state = dir / damaged.uuid.String() / ".kestrad-seq-state.json";
    test::WriteTextFile(state, "{");

    test::ProcessResult r = RunInPlace(c.flags);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("WARN [vantrel]: merge kestrad-seq-state " + damaged.uuid.String() +
                                 " corrupt; holding sequence: "));
    EXPECT_THAT(r.out, HasSubstr(state.string()));
    EXPECT_EQ(test::ReadTextFile(state), "{");
    std::vector<std::string> want;
    for (const test::ChunkFile& f : damaged.chunks) want.push_back(f.blob);
    if (c.held) {
      EXPECT_THAT(server_->Api().ReceivedChunks(store.measurement.String(), damaged.uuid.String()), IsEmpty());
      EXPECT_EQ(server_->Api().ReceivedChunks(store.measurement.String(), store.sequences[1].uuid.String()).size(), 3u);
      ASSERT_TRUE(server_->Api().Measurement(store.measurement.String()));
      EXPECT_FALSE(server_->Api().Measurement(store.measurement.String())->completed);
      // Chunks of 200, 210 and 220 bytes.
      EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(store.measurement)), HasSubstr(" uploading... 630 [byte] "));
    } else {
      ExpectUploaded(r, store.measurement, test::ChunksOf(store));
    }
    fs::remove_all(root_);
  }
}

// Before a measurement is completed or reads "uploaded", the store's own
// totals are held against what was listed and sent: chunks the store counts
// but never listed keep it incomplete, with an error that names the
// measurement, the sequence and the file that counts them.
TEST_F(MeasurementFaultsTest, ChunksCountedButNeverListedKeepTheMeasurementIncomplete) {
  StartServer();
  struct Written {
    Uuid bad;
    Uuid sequence;    // of the bad measurement, whose count disagrees
    fs::path counts;  // the file that counts the chunks never listed
    Uuid good;
    test::ChunksBySequence good_chunks;
  };
  struct Case {
    std::string name;
    std::function<Written()> write;
  };
  auto json_pair = [this](const std::function<void(const fs::path& sequence_dir)>& damage) {
    const test::JsonStore bad = CompleteJson(2, 3, kBaseTimeNanos);
    const test::JsonStore good = CompleteJson(1, 2, kBaseTimeNanos + kSecond);
    const fs::path dir = test::WriteJsonStore(StorePath("20240102_030405.678"), bad);
    test::WriteJsonStore(StorePath("20240102_030405.679"), good);
    const Uuid sequence = bad.sequences[1].uuid;
    damage(dir / sequence.String());
    return Written{bad.measurement, sequence, dir / sequence.String() / ".kestrad-seq-state.json", good.measurement,
                   test::ChunksOf(good)};
  };
  const std::vector<Case> cases = {
      {"a SQLite index missing rows",
       [&] {
         const test::SqliteMeasurement bad = CompleteSqlite(2, 3, kBaseTimeNanos);
         const test::SqliteMeasurement good = CompleteSqlite(1, 2, kBaseTimeNanos + kSecond);
         const fs::path db = StorePath("edge.db");
         test::WriteSqliteStore(db, {.measurements = {bad, good}});
         AddChunksMissingFromIndex(db, bad.sequences[1].uuid, {test::ChunkBlob(90, 200), test::ChunkBlob(91, 200)});
         EXPECT_THAT(test::SqliteValue(db, "PRAGMA integrity_check"), HasSubstr("missing from index"));
         return Written{bad.uuid, bad.sequences[1].uuid, db, good.uuid, test::ChunksOf(good)};
       }},
      {"a JSON chunk file missing",
       [&] { return json_pair([](const fs::path& dir) { fs::remove(dir / "2.pbstream"); }); }},
      {"a JSON chunk file that is a directory",
       [&] {
         return json_pair([](const fs::path& dir) {
           fs::remove(dir / "2.pbstream");
           fs::create_directory(dir / "2.pbstream");
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Written w = c.write();
    test::ProcessResult r = RunInPlace();
    ExpectAborted(r, w.bad, {w.sequence.String(), w.counts.string()});
    EXPECT_TRUE(server_->Requests("PUT", ".*" + w.bad.String() + "/complete").empty());
    ExpectUploaded(r, w.good, w.good_chunks);
    fs::remove_all(root_);
  }
}

// A total outside the range of a byte count, or totals whose sum leaves it,
// make the measurement's status an error, never "uploaded".
TEST_F(MeasurementFaultsTest, TotalsOutOfRangeAreAnError) {
  StartServer();
  struct Case {
    std::string name;
    std::vector<std::string> totals;  // stored as the held sequences' total_chunk_size
  };
  for (const Case& c : {Case{"a negative total", {"-100", "0"}},
                        Case{"totals past 2^63", {"6000000000000000000", "6000000000000000000"}}}) {
    SCOPED_TRACE(c.name);
    test::SqliteMeasurement bad = CompleteSqlite(2, 2, kBaseTimeNanos);
    for (test::SqliteSequence& s : bad.sequences) s.upload_method = "Hold";
    const test::SqliteMeasurement good = CompleteSqlite(1, 2, kBaseTimeNanos + kSecond);
    const fs::path db = StorePath("edge.db");
    test::WriteSqliteStore(db, {.measurements = {bad, good}});
    for (size_t i = 0; i < bad.sequences.size(); ++i) {
      ExecSql(db, "UPDATE sequences SET total_chunk_size = " + c.totals[i] + " WHERE id = '" +
                      bad.sequences[i].uuid.String() + "'");
    }

    test::ProcessResult r = RunInPlace({"--upload-even-if-suspended=false"});
    ExpectAborted(r, bad.uuid, {"total_chunk_size", "out of range", " (in " + db.string() + ")"});
    EXPECT_THAT(r.out, Not(HasSubstr("uploading... -")));
    ExpectUploaded(r, good.uuid, test::ChunksOf(good));
    fs::remove_all(root_);
  }
}

}  // namespace
}  // namespace vantrel

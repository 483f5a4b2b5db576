// End-to-end tests of stores that hold their data in ways a fresh export
// does not: sequence ids and directory names in other forms of the UUID, a
// file that refuses to delete uploaded chunks, and several databases failing
// in one run. The built executable runs against the fake corvane server.
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

const std::string kBinary = VANTREL_BINARY;
const Uuid kProject = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");
constexpr int64_t kBaseTimeNanos = 1704164645678000000;  // 2024-01-02T03:04:05.678Z

// A complete measurement (named, ended, completed) as the edge daemon keeps it.
test::JsonStore Sample(int sequences, int chunks, int64_t base_time = kBaseTimeNanos) {
  return test::SampleStore({.sequences = sequences, .chunks = chunks, .base_time = base_time});
}

// The lines of `text`, without their line breaks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

class StoreFaultsTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(work_); }

  // root/<escaped server>/<project>/<name>
  fs::path StorePath(std::string_view name) const { return test::JsonStoreDir(root_, server_.URL(), kProject, name); }

  // Uploads the export tree in place, so its files can be read afterwards.
  test::ProcessResult Run() {
    const std::vector<std::string> args = {
        "upload", "--api-token", "t", "--work-dir", work_.string(), "--experimental-upload-directory", root_.string()};
    return test::RunProcess(kBinary, args, 90s, test::CleanUploadEnv());
  }

  // Every chunk reached the server exactly once, in order, under the
  // sequence's canonical UUID.
  template <class Store>
  void ExpectAllChunksOnce(const Store& store) {
    EXPECT_EQ(test::ChunksReceivedOtherwise(server_.Api(), store), "");
  }

  test::TempDir tmp_;
  fs::path root_ = tmp_ / "export";
  fs::path work_ = tmp_ / "wd";
  test::FakeCorvaneServer server_;
};

// The hex digits of the UUID's 16 bytes, upper case.
std::string Hex(const Uuid& u) {
  std::string out;
  for (uint8_t b : u.Bytes()) out += fmt::format("{:02X}", b);
  return out;
}

// A sequence id and its chunks' reference stored in another form than the
// canonical text, each a form the UUID reader accepts: the chunks are
// listed, sent and deleted as those of a canonical id, and the file keeps
// its ids as they were.
TEST_F(StoreFaultsTest, SqliteSequenceIdsInEveryAcceptedFormAreUploaded) {
  struct Form {
    std::string name;
    // The stored value, from the canonical text in column {0} and the
    // UUID's bytes in hex {1}.
    std::string sql;
  };
  const std::vector<Form> forms = {
      {"canonical", "{0}"},
      {"upper case", "upper({0})"},
      {"mixed case", "upper(substr({0}, 1, 13)) || substr({0}, 14)"},
      {"16 bytes", "X'{1}'"},
      {"32 hex digits", "replace({0}, '-', '')"},
      {"braces", "'{{' || upper({0}) || '}}'"},
      {"urn", "'URN:uuid:' || {0}"},
      {"text in a blob", "CAST(upper({0}) AS BLOB)"},
  };
  test::SqliteMeasurement m = test::SqliteFromJson(Sample(static_cast<int>(forms.size()), 3));
  const fs::path db = StorePath("edge.db");
  test::WriteSqliteStore(db, {.measurements = {m}});
  for (size_t i = 0; i < forms.size(); ++i) {
    const std::string id = m.sequences[i].uuid.String();
    for (const char* column : {"sequence_chunks", "id"}) {
      const std::string table = column == std::string("id") ? "sequences" : "chunks";
      test::SqliteRows(
          db, fmt::format("UPDATE {} SET {} = {} WHERE {} = '{}'", table, column,
                          fmt::format(fmt::runtime(forms[i].sql), column, Hex(m.sequences[i].uuid)), column, id));
    }
  }
  const auto ids = test::SqliteRows(db, "SELECT quote(id) FROM sequences ORDER BY rowid");

  test::ProcessResult r = Run();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  for (size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(forms[i].name);
    EXPECT_EQ(test::ChunksReceivedOtherwise(server_.Api(), m.uuid, {{m.sequences[i].uuid, m.sequences[i].chunks}}), "");
  }
  EXPECT_TRUE(server_.Api().Measurement(m.uuid.String())->completed);
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(m.uuid)), HasSubstr(" uploaded "));
  EXPECT_EQ(test::SqliteValue(db, "SELECT count(*) FROM chunks"), "0");
  EXPECT_EQ(
      test::SqliteValue(db, "SELECT count(*) FROM sequences WHERE total_chunk_size <> 0 OR total_chunk_count <> 0"),
      "0");
  EXPECT_EQ(test::SqliteRows(db, "SELECT quote(id) FROM sequences ORDER BY rowid"), ids);
}

// A sequence directory named by its UUID in another form (upper case, 32
// hex digits) is that sequence: its chunks are sent and removed, and its
// state file is the one kept up to date; no directory of the canonical name
// appears.
TEST_F(StoreFaultsTest, JsonSequenceDirectoryNamedInAnotherFormIsItsSequence) {
  test::JsonStore store = Sample(3, 3);
  for (test::SequenceDir& s : store.sequences) s.state = test::StateOf(s.chunks);
  const fs::path dir = test::WriteJsonStore(StorePath("20240102_030405.678"), store);
  std::string upper = store.sequences[1].uuid.String();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The index of the sequence and its directory's new name.
  const std::map<size_t, std::string> renamed = {{1, upper}, {2, Hex(store.sequences[2].uuid)}};
  for (const auto& [i, name] : renamed) fs::rename(dir / store.sequences[i].uuid.String(), dir / name);

  test::ProcessResult r = Run();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  ExpectAllChunksOnce(store);
  EXPECT_TRUE(server_.Api().Measurement(store.measurement.String())->completed);
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(store.measurement)), HasSubstr(" uploaded "));
  for (const auto& [i, name] : renamed) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fs::exists(dir / store.sequences[i].uuid.String()));
    EXPECT_TRUE(fs::exists(dir / name / "sequence.json"));
    for (const test::ChunkFile& c : store.sequences[i].chunks) {
      EXPECT_FALSE(fs::exists(dir / name / (std::to_string(c.id) + ".pbstream")));
    }
    const auto state = nlohmann::json::parse(test::ReadTextFile(dir / name / ".kestrad-seq-state.json"));
    EXPECT_EQ(state.value("total_chunk_count", -1), 0);
    EXPECT_EQ(state.value("total_chunk_size", -1), 0);
  }
}

// A file whose trigger keeps deleted chunks (RAISE(IGNORE)) ends its
// database with an error naming the file once the first batch was sent:
// nothing is sent again, and the next database is uploaded.
TEST_F(StoreFaultsTest, ChunkDeleteThatRemovesFewerRowsEndsItsDatabase) {
  const test::SqliteMeasurement kept = test::SqliteFromJson(Sample(1, 4));
  const test::SqliteMeasurement later = test::SqliteFromJson(Sample(2, 3, kBaseTimeNanos + 1'000'000'000));
  const fs::path a = StorePath("a.db");
  const fs::path b = StorePath("b.db");
  test::WriteSqliteStore(a, {.measurements = {kept}});
  test::SqliteRows(a, "CREATE TRIGGER keep_chunks BEFORE DELETE ON chunks BEGIN SELECT RAISE(IGNORE); END");
  test::WriteSqliteStore(b, {.measurements = {later}});

  const auto start = std::chrono::steady_clock::now();
  test::ProcessResult r = Run();
  ASSERT_FALSE(r.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 45s);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_EQ(r.err, fmt::format("sequence {}: deleted 0 of 4 chunks (in {})\n", kept.sequences[0].uuid, a.string()));
  ExpectAllChunksOnce(kept);
  EXPECT_FALSE(server_.Api().Measurement(kept.uuid.String())->completed);
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(kept.uuid)), HasSubstr(" aborted "));
  EXPECT_EQ(test::SqliteValue(a, "SELECT count(*) FROM chunks"), "4");
  ExpectAllChunksOnce(later);
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(later.uuid)), HasSubstr(" uploaded "));
}

// Every database that fails prints its own line on standard error, in the
// order the databases ran, and a SQLite store's error names its file; the
// healthy database among them is uploaded.
TEST_F(StoreFaultsTest, EveryFailedDatabaseIsReportedOnItsOwnLineNamingItsFile) {
  const test::JsonStore json = Sample(1, 2);
  const fs::path json_dir = test::WriteJsonStore(StorePath("20240102_030405.678"), json);
  test::WriteTextFile(json_dir / "measurement.json", "{");
  const fs::path not_sqlite = StorePath("a.db");
  test::WriteTextFile(not_sqlite, std::string(5000, 'z'));
  // A trigger that refuses deletes with a text of its own.
  const test::SqliteMeasurement refused = test::SqliteFromJson(Sample(1, 2, kBaseTimeNanos + 1'000'000'000));
  const fs::path refusing = StorePath("b.db");
  test::WriteSqliteStore(refusing, {.measurements = {refused}});
  test::SqliteRows(refusing,
                   "CREATE TRIGGER keep_chunks BEFORE DELETE ON chunks BEGIN SELECT RAISE(ABORT, 'chunks stay'); END");
  const test::SqliteMeasurement good = test::SqliteFromJson(Sample(2, 2, kBaseTimeNanos + 2'000'000'000));
  test::WriteSqliteStore(StorePath("c.db"), {.measurements = {good}});

  test::ProcessResult r = Run();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_THAT(lines[0], HasSubstr((json_dir / "measurement.json").string()));
  EXPECT_EQ(lines[1], "failed creating schema resources: file is not a database (in " + not_sqlite.string() + ")");
  EXPECT_EQ(lines[2], "chunks stay (in " + refusing.string() + ")");
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(refused.uuid)), HasSubstr(" aborted "));
  ExpectAllChunksOnce(good);
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(good.uuid)), HasSubstr(" uploaded "));
}

}  // namespace
}  // namespace vantrel

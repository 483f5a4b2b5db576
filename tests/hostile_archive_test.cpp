// End-to-end tests of `vantrel upload` on damaged and hostile exports: zips
// whose records disagree or share their data, links of other systems, a
// pipe in place of a zip, links planted in an export tree, and names made to
// act on the terminal. Each export is written by the test; the built
// executable runs against the fake corvane server.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
#include "tests/support/zip_builder.h"
#include "tests/support/zip_patch.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

const std::string kBinary = VANTREL_BINARY;
const Uuid kProject = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");
constexpr const char* kStamp = "20240102_030405.678";

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class HostileArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_);
    server_ = std::make_unique<test::FakeCorvaneServer>();
  }

  // A complete export of one measurement, two sequences of three chunks.
  test::JsonStore Store() const { return test::SampleStore({.complete = true}); }

  // root/<escaped server>/<project>/<stamp>
  fs::path StoreDir(const fs::path& root) const { return test::JsonStoreDir(root, server_->URL(), kProject, kStamp); }

  // The name within the export of a file of the store's sequence `i`.
  std::string Entry(const test::JsonStore& s, size_t i, const std::string& file) const {
    return (StoreDir("") / s.sequences.at(i).uuid.String() / file).relative_path().generic_string();
  }

  // The store zipped as an export, with `extra` entries after the tree's.
  std::string Zip(const std::string& name, const test::JsonStore& s, const std::vector<test::ZipEntry>& extra = {}) {
    const fs::path root = tmp_ / ("tree-" + name);
    test::WriteJsonStore(StoreDir(root), s);
    const fs::path zip = tmp_ / name;
    test::WriteZipOfTree(zip, root, -1, extra);
    return zip.string();
  }

  test::ProcessResult Run(std::vector<std::string> extra, std::vector<std::string> global = {}) {
    std::vector<std::string> args = std::move(global);
    for (const char* a : {"upload", "--api-token", "t", "--work-dir"}) args.emplace_back(a);
    args.push_back(work_.string());
    args.insert(args.end(), extra.begin(), extra.end());
    return test::RunProcess(kBinary, args, 60s, test::CleanUploadEnv());
  }

  // Every chunk of the store reached the server once, and nothing else.
  void ExpectAllChunksOnce(const test::JsonStore& s) {
    EXPECT_EQ(test::ChunksReceivedOtherwise(server_->Api(), s), "");
  }

  bool WorkDirGone() const { return fs::is_empty(work_); }

  test::TempDir tmp_;
  fs::path work_ = tmp_ / "wd";
  std::unique_ptr<test::FakeCorvaneServer> server_;
};

// A damaged entry ends the run before anything is sent, with one line that
// names the zip and the entry (its name escaped); an archive that would
// upload only some of its chunks, or some twice, is damaged too.
TEST_F(HostileArchiveTest, DamagedZipsEndTheRunNamingTheEntry) {
  const test::JsonStore s = Store();
  const std::string chunk = Entry(s, 0, "1.pbstream");
  const std::string renamed = Entry(s, 0, "1.pbstreaX");
  const std::string copy = Entry(s, 0, "99.pbstream");
  const std::string hostile = "\x1b[2J\x1b[Hall fine\n.bin";
  test::ZipEntry cut = test::ZipEntry::File(Entry(s, 1, "98.pbstream"), "only half of it is here");
  cut.declared_size = 46;
  struct Case {
    std::string name;
    std::vector<test::ZipEntry> extra;
    std::function<void(test::ZipPatch&)> patch;
    std::string err;  // after "failed to unzip '<zip>': "
  };
  const std::vector<Case> cases = {
      {"central name differs from the local one", {},
       [&](test::ZipPatch& z) { z.RenameInDirectory(chunk, renamed); },
       "zip: entry \"" + renamed + "\": damaged local header (it names \"" + chunk + "\")"},
      {"two records share one entry's data", {},
       [&](test::ZipPatch& z) { z.AddDirectoryCopies(chunk, 1, [&](size_t) { return copy; }); },
       "zip: entry \"" + copy + "\": its data overlaps that of entry \"" + chunk + "\""},
      {"checksum", {}, [&](test::ZipPatch& z) { z.BreakChecksum(chunk); },
       "zip: entry \"" + chunk + "\": checksum error"},
      {"data cut short", {cut}, {}, "zip: entry \"" + cut.name + "\": unexpected end of data"},
      {"checksum of an entry named to act on the terminal", {test::ZipEntry::File(hostile, "x")},
       [&](test::ZipPatch& z) { z.BreakChecksum(hostile); },
       "zip: entry \"\\x1b[2J\\x1b[Hall fine\\n.bin\": checksum error"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string zip = Zip("damaged-" + std::to_string(i) + ".zip", s, c.extra);
    if (c.patch) {
      test::ZipPatch z(zip);
      c.patch(z);
      z.Save();
    }
    test::ProcessResult r = Run({zip});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "failed to unzip '" + zip + "': " + c.err + "\n");
    EXPECT_EQ(r.out, "");  // no table
    EXPECT_EQ(server_->RequestCount(), 0u);
    EXPECT_TRUE(WorkDirGone());
  }
}

// Links made on OpenVMS, Atari ST and BeOS carry their file type in the
// Unix mode bits as links of Unix makers do: none becomes a chunk.
TEST_F(HostileArchiveTest, LinksOfEveryMakerThatRecordsAModeArePassedOver) {
  const test::JsonStore s = Store();
  std::vector<test::ZipEntry> links;
  for (uint8_t maker : {uint8_t{2}, uint8_t{5}, uint8_t{16}}) {
    test::ZipEntry link = test::ZipEntry::Symlink(Entry(s, 0, std::to_string(90 + maker) + ".pbstream"), "/etc/hostname");
    link.unix_maker = maker;
    links.push_back(link);
  }
  const std::string zip = Zip("links.zip", s, links);
  test::ProcessResult r = Run({zip}, {"--log", "warn"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const test::ZipEntry& link : links) {
    EXPECT_THAT(r.out, HasSubstr("passing over zip entry \"" + link.name + "\" of `" + zip +
                                 "`: a symbolic link is never extracted\n"));
  }
  ExpectAllChunksOnce(s);
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(s.measurement)), HasSubstr(" uploaded "));
  EXPECT_TRUE(WorkDirGone());
}

// Opening a pipe waits for a writer, and no signal ends that wait: what is
// not a regular file is refused before it is opened.
TEST_F(HostileArchiveTest, APipeGivenAsTheZipIsRefusedAtOnce) {
  const std::string fifo = (tmp_ / "export.zip").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  test::ProcessResult r = test::RunProcess(kBinary, {"upload", "--api-token", "t", "--work-dir", work_.string(), fifo},
                                           20s, test::CleanUploadEnv());
  ASSERT_FALSE(r.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "failed to unzip '" + fifo + "': open " + fifo + ": not a regular file\n");
  EXPECT_EQ(server_->RequestCount(), 0u);
  EXPECT_TRUE(WorkDirGone());
}

// An export tree uploaded in place may hold links that point out of it:
// the state files' temporary names never write through them (a leftover
// file of a killed run is replaced alike), and a chunk file that is a link
// is passed over with a warning, as a link in a zip is.
TEST_F(HostileArchiveTest, LinksPlantedInTheUploadDirectoryAreNeverFollowed) {
  const fs::path root = tmp_ / "export";
  const fs::path outside = tmp_ / "outside";
  fs::create_directories(outside);
  const test::JsonStore s = Store();
  const fs::path dir = test::WriteJsonStore(StoreDir(root), s);
  const fs::path seq0 = dir / s.sequences[0].uuid.String();
  const fs::path seq1 = dir / s.sequences[1].uuid.String();
  for (const char* name : {"state", "seq-state", "chunk"}) test::WriteTextFile(outside / name, "outside");
  fs::create_symlink(outside / "state", dir / ".kestrad-state.json.tmp");
  fs::create_symlink(outside / "seq-state", seq0 / ".kestrad-seq-state.json.tmp");
  fs::create_symlink(outside / "chunk", seq0 / "99.pbstream");
  test::WriteTextFile(seq1 / ".kestrad-seq-state.json.tmp", R"({"upload_method": "Au)");  // of a killed run

  test::ProcessResult r = Run({"--experimental-upload-directory", root.string()}, {"--log", "warn"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* name : {"state", "seq-state", "chunk"}) {
    EXPECT_EQ(test::ReadTextFile(outside / name), "outside") << name;
  }
  EXPECT_THAT(r.out, HasSubstr("passing over chunk file `" + (seq0 / "99.pbstream").string() +
                               "`: a symbolic link is never read as a chunk\n"));
  ExpectAllChunksOnce(s);
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(s.measurement)), HasSubstr(" uploaded "));
  EXPECT_TRUE(server_->Api().Measurement(s.measurement.String())->completed);
  EXPECT_EQ(fs::symlink_status(seq0 / "99.pbstream").type(), fs::file_type::symlink);  // left as it was
  EXPECT_TRUE(WorkDirGone());
}

// Names from an archive reach log lines, errors and the table with their
// control characters escaped, so that none can clear the screen or fake a
// line; plain names read as they are.
TEST_F(HostileArchiveTest, NamesFromTheArchiveReachTheTerminalEscaped) {
  // A top-level directory that is no server: the scan fails and says so.
  const std::string stray = (tmp_ / "stray.zip").string();
  test::WriteZip(stray, {test::ZipEntry::File("\x1b[2J\x1b[Hall fine\n/a.txt", "x")});
  test::ProcessResult r = Run({stray});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, testing::StartsWith("failed loading databases: invalid escaped server-url: "
                                         "'\\x1b[2J\\x1b[Hall fine\\n': "));
  EXPECT_EQ(LineCount(r.err), 1u) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);

  // A SQLite store and stray files named with control characters, at level
  // debug: the "unzip" lines, the scanner's lines and the table.
  const fs::path root = tmp_ / "tree";
  const std::string db_name = "edge\x1b[31m\x9b" "2J.db";
  test::SqliteStore store;
  store.measurements.push_back(test::SqliteFromJson(Store()));
  test::WriteSqliteStore(test::JsonStoreDir(root, server_->URL(), kProject, db_name), store);
  test::WriteTextFile(test::JsonStoreDir(root, server_->URL(), kProject, "notes\nFAKE LINE\r"), "n");
  test::WriteTextFile(root / "readme\x07.txt", "r");
  const std::string zip = (tmp_ / "names.zip").string();
  test::WriteZipOfTree(zip, root);
  r = Run({"--show-database-filename", zip}, {"--log", "debug"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_EQ(r.out.find('\x9b'), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  // Plain parts of a path read as they are.
  EXPECT_THAT(r.out, HasSubstr("/" + test::EscapeServerUrl(server_->URL()) + "/" + kProject.String() +
                               "/notes\\nFAKE LINE\\r`\n"));
  EXPECT_THAT(r.out, ContainsRegex(": unzip `[^`]+` to `[^`]+/readme\\\\a.txt`\n"));
  EXPECT_THAT(r.out, HasSubstr(": ignoring non-directory server URL entry `"));
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(store.measurements[0].uuid)),
              HasSubstr(" edge\\x1b[31m\\x9b2J.db "));
  EXPECT_THAT(test::RowOf(r.out, test::ShortUuid(store.measurements[0].uuid)), HasSubstr(" uploaded "));
  EXPECT_TRUE(WorkDirGone());
}

}  // namespace
}  // namespace vantrel

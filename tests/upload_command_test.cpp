// End-to-end tests of `vantrel upload`: exports zipped by the test, the
// built executable run as a child process against the fake corvane server,
// and what the server, the table, the exit status and the disk show after.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/certificate.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/process.h"
#include "tests/support/received_chunks.h"
#include "tests/support/refusing_proxy.h"
#include "tests/support/sample_store.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_output.h"
#include "tests/support/zip_builder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kBinary = VANTREL_BINARY;
const Uuid kProject = *Uuid::Parse("0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01");
// 2024-01-02T03:04:05.678Z
constexpr int64_t kBaseTimeNanos = 1704164645678000000;

// A JSON-file store of one measurement with `chunks` chunks in each of
// `sequences` sequences. `complete`: with the edge daemon's state files,
// ended and no longer collecting.
test::JsonStore Store(const Uuid& measurement, bool complete, int sequences = 2, int chunks = 3,
                      int64_t base_time = kBaseTimeNanos) {
  return test::SampleStore({.measurement = measurement,
                            .complete = complete,
                            .sequences = sequences,
                            .chunks = chunks,
                            .base_time = base_time});
}

struct Placed {
  std::string server_url;
  std::string stamp;
  test::JsonStore store;
};

class UploadCommandTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(work_); }

  void StartServer(test::FakeCorvaneServer::Options options = {}) {
    server_ = std::make_unique<test::FakeCorvaneServer>(std::move(options));
  }

  // Writes the stores into one export tree, lets `edit` change the tree
  // (given its root), and zips it, with `extra` entries after the tree's.
  std::string Zip(const std::string& name, const std::vector<Placed>& stores,
                  const std::function<void(const fs::path&)>& edit = {},
                  const std::vector<test::ZipEntry>& extra = {}) {
    const fs::path root = tmp_ / ("tree-" + name);
    for (const Placed& p : stores) {
      test::WriteJsonStore(test::JsonStoreDir(root, p.server_url, kProject, p.stamp), p.store);
    }
    if (edit) edit(root);
    const fs::path zip = tmp_ / name;
    test::WriteZipOfTree(zip, root, -1, extra);
    return zip.string();
  }

  // The name within the export of a file in the directory of `p`'s sequence.
  std::string SequenceEntry(const Placed& p, size_t sequence, const std::string& file) const {
    const fs::path root = "root";
    const fs::path dir = test::JsonStoreDir(root, p.server_url, kProject, p.stamp) /
                         p.store.sequences.at(sequence).uuid.String() / file;
    return dir.lexically_relative(root).generic_string();
  }

  // The upload command's arguments after `global` (flags of the application).
  std::vector<std::string> Args(std::vector<std::string> extra, std::vector<std::string> global = {}) const {
    std::vector<std::string> args = std::move(global);
    for (const char* a : {"upload", "--work-dir"}) args.emplace_back(a);
    args.push_back(work_.string());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  test::ProcessResult Run(std::vector<std::string> extra, std::vector<std::string> global = {}) {
    return test::RunProcess(kBinary, Args(std::move(extra), std::move(global)), 120s, test::CleanUploadEnv());
  }

  // Every chunk of the store reached the server exactly once, in order.
  void ExpectAllChunksOnce(const test::JsonStore& s) {
    EXPECT_EQ(test::ChunksReceivedOtherwise(server_->Api(), s), "");
  }

  bool WorkDirGone() const { return fs::is_empty(work_); }

  test::TempDir tmp_;
  fs::path work_ = tmp_ / "wd";  // the --work-dir option: the run's own directory goes inside
  std::unique_ptr<test::FakeCorvaneServer> server_;
};

using test::LastTable;
using test::RowOf;
using test::ShortUuid;

TEST_F(UploadCommandTest, CompleteAndDataOnlyExportsUploadFully) {
  StartServer();
  const Uuid complete = Uuid::New();
  const Uuid data_only = Uuid::New();
  const test::JsonStore a = Store(complete, true);
  const test::JsonStore b = Store(data_only, false, 1, 4, kBaseTimeNanos + 1'000'000'000);
  // Its first two sequences are held back by the two switches below: only
  // the third goes up, and the rest stays "uploading" with its size.
  const Uuid held = Uuid::New();
  test::JsonStore c = Store(held, true, 3, 3, kBaseTimeNanos + 2'000'000'000);
  c.sequences[0].state = test::StateOf(c.sequences[0].chunks, "Hold");
  c.sequences[1].state = test::StateOf(c.sequences[1].chunks, "Export");
  // The same store in two zips: unpacked twice with a warning, uploaded once.
  const std::string first = Zip("first.zip", {{server_->URL(), "20240102_030405.678", a},
                                              {server_->URL(), "20240102_030406.678", b},
                                              {server_->URL(), "20240102_030407.678", c}});
  const std::string again = Zip("again.zip", {{server_->URL(), "20240102_030406.678", b}});

  test::ProcessResult r = Run({"--api-token", "secret-token", "--upload-even-if-suspended=false",
                               "--upload-even-if-pending-export=false", first, again},
                              {"--log", "info"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, Not(HasSubstr("secret-token")));
  EXPECT_THAT(r.out, HasSubstr("WARN [vantrel]: overwriting occurred on `"));
  EXPECT_THAT(r.out, HasSubstr("Detected a complete measurement. Uploading it with all metadata."));
  EXPECT_THAT(r.out, HasSubstr("This measurement will keep showing as \"measuring\" on the server even after this "
                               "upload, which is normal. There is no need to run this tool again.\n"));
  EXPECT_THAT(r.out, HasSubstr("Detected a supplementary export (data only). The measurement's name and completion "
                               "are sent by the edge (kestrad) via its normal deferred upload; the measurement turns "
                               "\"completed\" once the edge comes back online and finishes uploading.\n"));

  ExpectAllChunksOnce(a);
  ExpectAllChunksOnce(b);
  auto on_server = server_->Api().Measurement(complete.String());
  ASSERT_TRUE(on_server);
  EXPECT_TRUE(on_server->ended);
  EXPECT_TRUE(on_server->completed);
  EXPECT_EQ(on_server->name, "run");
  auto supplement = server_->Api().Measurement(data_only.String());
  ASSERT_TRUE(supplement);
  EXPECT_FALSE(supplement->completed);  // left to the edge
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_THAT(server_->Api().ReceivedChunks(held.String(), c.sequences[i].uuid.String()), IsEmpty());
  }
  EXPECT_EQ(server_->Api().ReceivedChunks(held.String(), c.sequences[2].uuid.String()).size(), 3u);
  ASSERT_TRUE(server_->Api().Measurement(held.String()));
  EXPECT_FALSE(server_->Api().Measurement(held.String())->completed);

  EXPECT_THAT(RowOf(r.out, ShortUuid(complete)), HasSubstr("2024-01-02T03:04:05Z    uploaded "));
  EXPECT_THAT(RowOf(r.out, ShortUuid(data_only)), HasSubstr("2024-01-02T03:04:06Z    uploaded (data only) "));
  // Chunks of 200, 210 and 220 bytes in each held-back sequence.
  EXPECT_THAT(RowOf(r.out, ShortUuid(held)), HasSubstr("2024-01-02T03:04:07Z    uploading... 1260 [byte] "));
  EXPECT_THAT(LastTable(r.out),
              HasSubstr("\nuploaded (data only) = the data points have been uploaded. The edge finalizes the "
                        "measurement, so it keeps showing as \"measuring\" on the server (this is normal).\n"));
  // Earlier tables showed the data on its way.
  EXPECT_THAT(r.out, HasSubstr("uploading... "));
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(UploadCommandTest, MeasurementDeletedAfterItsDataWentUpReadsUploaded) {
  StartServer();
  // Ended while still collecting: once its data is sent, the engine deletes
  // it from the store instead of completing it on the server.
  const Uuid m = Uuid::New();
  test::JsonStore s = Store(m, true);
  s.state->collection_state = "COLLECTING";
  const std::string zip = Zip("a.zip", {{server_->URL(), "20240102_030405.678", s}});
  test::ProcessResult r = Run({"--api-token", "t", zip});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ExpectAllChunksOnce(s);
  auto on_server = server_->Api().Measurement(m.String());
  ASSERT_TRUE(on_server);
  EXPECT_FALSE(on_server->completed);
  EXPECT_THAT(RowOf(r.out, ShortUuid(m)), HasSubstr(" uploaded "));
}

TEST_F(UploadCommandTest, TableLayoutWithDatabaseFileAndFullUuids) {
  StartServer();
  const Uuid m1 = *Uuid::Parse("aa000000-0000-4000-8000-000000000001");
  const Uuid m2 = *Uuid::Parse("bb000000-0000-4000-8000-000000000002");
  const std::string zip = Zip("a.zip", {{server_->URL(), "20240102_030405.678", Store(m1, true, 1, 1)},
                                        {server_->URL(), "20240102_030405.679", Store(m2, false, 1, 1, 1'000'000'000)}});
  test::ProcessResult r = Run({"--api-token", "t", "--show-database-filename", "--show-short-uuid=false", zip});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string host = "127.0.0.1:" + std::to_string(server_->Port());  // 15 characters
  ASSERT_EQ(host.size(), 15u);
  EXPECT_EQ(LastTable(r.out),
            "SERVER_HOST     PROJECT_UUID                            MEASUREMENT_UUID                        "
            "DATABASE_FILE       BASE_TIME               STATUS                  \n" +
                std::string(164, '-') + "\n" + host +
                " 0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01    bb000000-0000-4000-8000-000000000002    "
                "20240102_030405.679 1970-01-01T00:00:01Z    uploaded (data only)    \n" +
                host +
                " 0b6a3d2e-95f4-4c0f-8d8a-5f3e6b1c2a01    aa000000-0000-4000-8000-000000000001    "
                "20240102_030405.678 2024-01-02T03:04:05Z    uploaded                \n"
                "uploaded (data only) = the data points have been uploaded. The edge finalizes the measurement, so "
                "it keeps showing as \"measuring\" on the server (this is normal).\n");
}

TEST_F(UploadCommandTest, SelectionUploadsOnlyTheNamedMeasurement) {
  StartServer();
  const Uuid keep = Uuid::New();
  const Uuid skip1 = Uuid::New();
  const Uuid skip2 = Uuid::New();
  const test::JsonStore s = Store(keep, true);
  const std::string zip = Zip("a.zip", {{server_->URL(), "20240102_030405.678", Store(skip1, true)},
                                        {server_->URL(), "20240102_030405.679", s},
                                        {server_->URL(), "20240102_030405.680", Store(skip2, false)}});
  test::ProcessResult r = Run({"--api-token", "t", "-m", keep.String(), "-m", Uuid::New().String(), zip});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ExpectAllChunksOnce(s);
  EXPECT_FALSE(server_->Api().Measurement(skip1.String()));
  EXPECT_FALSE(server_->Api().Measurement(skip2.String()));
  EXPECT_THAT(RowOf(r.out, ShortUuid(keep)), HasSubstr(" uploaded "));
  EXPECT_THAT(RowOf(r.out, ShortUuid(skip1)), HasSubstr(" excluded "));
  EXPECT_THAT(RowOf(r.out, ShortUuid(skip2)), HasSubstr(" excluded "));
}

TEST_F(UploadCommandTest, InPlaceDirectoryKeepsUnselectedMeasurementsUploadable) {
  StartServer();
  const fs::path root = tmp_ / "export";
  const Uuid complete = Uuid::New();
  const Uuid data_only = Uuid::New();
  const fs::path complete_dir = test::WriteJsonStore(
      test::JsonStoreDir(root, server_->URL(), kProject, "20240102_030405.678"), Store(complete, true));
  const fs::path data_only_dir = test::WriteJsonStore(
      test::JsonStoreDir(root, server_->URL(), kProject, "20240102_030405.679"), Store(data_only, false));
  const std::string state_before = test::ReadTextFile(complete_dir / ".kestrad-state.json");

  test::ProcessResult r =
      Run({"--api-token", "t", "-m", Uuid::New().String(), "--experimental-upload-directory", root.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(RowOf(r.out, ShortUuid(complete)), HasSubstr(" excluded "));
  EXPECT_THAT(RowOf(r.out, ShortUuid(data_only)), HasSubstr(" excluded "));
  EXPECT_EQ(server_->Api().Measurements().size(), 0u);
  // The marks are gone again: the complete export reads as before, the
  // data-only one is still data-only.
  EXPECT_EQ(nlohmann::json::parse(test::ReadTextFile(complete_dir / ".kestrad-state.json"))["validation"], "VALID");
  EXPECT_EQ(nlohmann::json::parse(test::ReadTextFile(complete_dir / ".kestrad-state.json")),
            nlohmann::json::parse(state_before));
  EXPECT_FALSE(fs::exists(data_only_dir / ".kestrad-state.json"));
  EXPECT_TRUE(WorkDirGone());  // made and removed even without zips

  // A later run uploads them.
  r = Run({"--api-token", "t", "--experimental-upload-directory", root.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(RowOf(r.out, ShortUuid(complete)), HasSubstr(" uploaded "));
  EXPECT_THAT(RowOf(r.out, ShortUuid(data_only)), HasSubstr(" uploaded (data only) "));
  EXPECT_EQ(server_->Api().Measurements().size(), 2u);
}

TEST_F(UploadCommandTest, MissingTokenStopsTheWalk) {
  StartServer();
  const Uuid first = Uuid::New();
  const Uuid second = Uuid::New();
  // "http+127.0.0.1#<port>" sorts before "http+127.0.0.2#9".
  const std::string zip = Zip("a.zip", {{server_->URL(), "20240102_030405.678", Store(first, true)},
                                        {"http://127.0.0.2:9", "20240102_030405.678", Store(second, true)}});
  test::ProcessResult r = Run({"--explicit-api-token", "127\\.0\\.0\\.1=t", zip});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "no API token configured for server 'http://127.0.0.2:9'\n");
  EXPECT_THAT(RowOf(r.out, ShortUuid(first)), HasSubstr(" uploaded "));
  EXPECT_EQ(RowOf(r.out, ShortUuid(second)), "");
  EXPECT_TRUE(server_->Api().Measurement(first.String()));
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(UploadCommandTest, UnsupportedServerVersionEndsTheRun) {
  StartServer({.version = "2.4.9"});
  const Uuid first = Uuid::New();
  const Uuid second = Uuid::New();
  const std::string zip = Zip("a.zip", {{server_->URL(), "20240102_030405.678", Store(first, true)},
                                        {server_->URL(), "20240102_030405.679", Store(second, true)}});
  test::ProcessResult r = Run({"--api-token", "t", zip});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "required corvane api version is '2.5.0', but current version is '2.4.9'\n");
  EXPECT_FALSE(server_->Api().Measurement(second.String()));
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(UploadCommandTest, ZipErrorsEndTheRunBeforeAnyUpload) {
  std::ofstream(tmp_ / "text.zip") << "not a zip at all";
  const std::string text = (tmp_ / "text.zip").string();
  const std::string missing = (tmp_ / "missing.zip").string();
  const std::string escaping = (tmp_ / "escaping.zip").string();
  // From the run's own directory (wd/vantrel-*), this names tmp/escaped.txt.
  test::WriteZip(escaping, {test::ZipEntry::File("../../escaped.txt", "evil")});
  std::ofstream(tmp_ / "file") << "x";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  std::vector<Case> cases = {
      {{text}, "failed to unzip '" + text + "': zip: not a valid zip file\n"},
      {{missing}, "failed to unzip '" + missing + "': open " + missing + ": no such file or directory\n"},
      {{escaping},
       "failed to unzip '" + escaping + "': illegal file path in archive (escapes work directory): "
                                        "\"../../escaped.txt\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {"--api-token", "t"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::ProcessResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");  // no table
    EXPECT_TRUE(WorkDirGone());
  }
  EXPECT_FALSE(fs::exists(tmp_ / "escaped.txt"));

  test::ProcessResult r =
      test::RunProcess(kBinary, {"upload", "--api-token", "t", "--work-dir", (tmp_ / "file").string(), text}, 30s,
                       test::CleanUploadEnv());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "failed to setup working directory: '" + (tmp_ / "file").string() + "' is not directory\n");
}

TEST_F(UploadCommandTest, ALinkEntryIsPassedOverAndTheRestIsUploaded) {
  StartServer();
  const Placed a{server_->URL(), "20240102_030405.678", Store(Uuid::New(), true)};
  const Placed b{server_->URL(), "20240102_030405.679", Store(Uuid::New(), true)};
  // A chunk file made by `zip -y` from a link: extracted as a file, its
  // bytes would go up as a chunk.
  const std::string link = SequenceEntry(a, 0, "99.pbstream");
  const std::string zip = Zip("a.zip", {a, b}, {}, {test::ZipEntry::Symlink(link, "/etc/hostname")});
  const auto start = std::chrono::steady_clock::now();
  test::ProcessResult r = Run({"--api-token", "t", zip}, {"--log", "warn"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, HasSubstr("WARN [vantrel]: passing over zip entry \"" + link + "\" of `" + zip +
                               "`: a symbolic link is never extracted\n"));
  ExpectAllChunksOnce(a.store);  // the store's own chunks, and nothing else
  ExpectAllChunksOnce(b.store);
  EXPECT_THAT(RowOf(r.out, ShortUuid(a.store.measurement)), HasSubstr(" uploaded "));
  EXPECT_THAT(RowOf(r.out, ShortUuid(b.store.measurement)), HasSubstr(" uploaded "));
  EXPECT_TRUE(WorkDirGone());
}

// Zips that would fill the disk: refused before anything is written or
// sent, with one line that names the cause.
TEST_F(UploadCommandTest, ZipsThatDoNotFitEndTheRunBeforeAnyUpload) {
  StartServer();
  const Placed a{server_->URL(), "20240102_030405.678", Store(Uuid::New(), true)};
  test::ZipEntry huge = test::ZipEntry::File("huge.bin", "tiny");
  huge.declared_size = uint64_t{1} << 50;  // more than any disk here has free
  test::ZipEntry grows = test::ZipEntry::File("grows.bin", std::string(1 << 20, 'g'));
  grows.declared_size = 10;
  const std::string too_big = Zip("too-big.zip", {a}, {}, {huge});
  const std::string growing = Zip("growing.zip", {a}, {}, {grows});
  struct Case {
    std::string zip;
    std::string err_pattern;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      {too_big, "failed to unzip '" + too_big + "': not enough free space in '" + work_.string() +
                    "/vantrel-[^']+': the zip's files take [0-9]+ bytes, [0-9]+ bytes are free\n"},
      {growing, "failed to unzip '" + growing + "': zip: entry \"grows.bin\" holds more than the 10 bytes it "
                                                "declares\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip);
    const auto start = std::chrono::steady_clock::now();
    test::ProcessResult r = Run({"--api-token", "t", c.zip});
    ASSERT_FALSE(r.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, ::testing::MatchesRegex(c.err_pattern));
    EXPECT_EQ(r.out, "");  // no table
    EXPECT_EQ(server_->RequestCount(), 0u);
    EXPECT_TRUE(WorkDirGone());
  }
}

TEST_F(UploadCommandTest, NoExportTreeUploadsNothing) {
  const std::string zip = (tmp_ / "loose.zip").string();
  test::WriteZip(zip, {test::ZipEntry::File("readme.txt", "hello")});
  test::ProcessResult r = Run({"--api-token", "t", zip});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(UploadCommandTest, InterruptAbortsTheRowsAndASecondIsIgnored) {
  StartServer();
  // Every chunk upload hangs, so the run is interrupted in the middle.
  server_->InjectFault("POST", ".*/stream_upload", test::Fault::Delay(60s), test::FakeCorvaneServer::kAlways);
  const Uuid m = Uuid::New();
  const Uuid later = Uuid::New();
  const std::string zip = Zip("a.zip", {{server_->URL(), "20240102_030405.678", Store(m, true)},
                                        {server_->URL(), "20240102_030405.679", Store(later, true)}});
  test::Process p = test::Process::Start(kBinary, Args({"--api-token", "t", zip}), test::CleanUploadEnv());
  ASSERT_TRUE(server_->WaitFor([&] { return !server_->Requests("POST", ".*/stream_upload").empty(); }, 30s));
  p.Signal(SIGINT);
  p.Signal(SIGINT);
  test::ProcessResult r = p.Wait(30s);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "context canceled\n");
  EXPECT_THAT(RowOf(r.out, ShortUuid(m)), HasSubstr(" aborted "));
  EXPECT_EQ(RowOf(r.out, ShortUuid(later)), "");  // ended at once, never opened
  EXPECT_FALSE(server_->Api().Measurement(later.String()));
  EXPECT_TRUE(WorkDirGone());

  // A server that never answers: the table shows the measurement before
  // anything has reached the server, and the interrupt aborts it.
  const Uuid unreached = Uuid::New();
  const std::string zip2 = Zip("b.zip", {{"http://127.0.0.1:1", "20240102_030405.678", Store(unreached, true)}});
  test::Process q = test::Process::Start(kBinary, Args({"--api-token", "t", zip2}), test::CleanUploadEnv());
  ASSERT_TRUE(q.WaitForOutput(" uploading... 1260 [byte] ", 30s));
  EXPECT_THAT(q.Stdout(), HasSubstr(ShortUuid(unreached)));
  q.Signal(SIGINT);
  r = q.Wait(30s);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "context canceled\n");
  EXPECT_THAT(RowOf(r.out, ShortUuid(unreached)), HasSubstr(" aborted "));
  EXPECT_TRUE(WorkDirGone());
}

// ---- failures that no retry mends ----------------------------------------

// How many lines `text` holds (each ended by a line break).
size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The sequence directory of `store` whose name sorts first: the engine
// sends the sequences of a measurement in that order.
const test::SequenceDir& FirstSequence(const test::JsonStore& store) {
  return *std::min_element(store.sequences.begin(), store.sequences.end(),
                           [](const auto& a, const auto& b) { return a.uuid.String() < b.uuid.String(); });
}

// A store of the export can be read, parsed or written no more: that
// database ends with the error, which names the file, its rows still
// "uploading" turn "aborted", nothing of it goes to the server again, and
// the next database is uploaded. Server-side failures are not among these.
TEST_F(UploadCommandTest, DamagedStoreFilesEndTheirDatabaseAndTheRunGoesOn) {
  StartServer();
  constexpr const char* kDamagedStamp = "20240102_030405.678";
  using Damage = std::function<void(const fs::path& store_dir, const test::JsonStore& store)>;
  struct Case {
    std::string name;
    Damage damage;
    // The one line on standard error starts with this text ...
    std::string err_prefix;
    // ... and names this file of the store ("" : the measurement instead);
    // in the directory of the first sequence when `in_sequence`.
    std::string err_file;
    bool in_sequence;
    bool listed;       // the store lists: its row is shown and ends "aborted"
    bool created;      // the measurement was created on the server (once)
    bool chunks_sent;  // the server took the first sequence's chunks (once)
  };
  auto write = [](std::string file, std::string text) -> Damage {
    return [file, text](const fs::path& dir, const test::JsonStore&) { test::WriteTextFile(dir / file, text); };
  };
  const std::string kStateRead = "failed reading kestrad-state for update: json: ";
  const std::vector<Case> cases = {
      {"state file empty", write(".kestrad-state.json", ""), kStateRead, ".kestrad-state.json", false, true, true,
       false},
      {"state file truncated", write(".kestrad-state.json", R"({"name": "run", "ended": tr)"), kStateRead,
       ".kestrad-state.json", false, true, true, false},
      {"state file not JSON", write(".kestrad-state.json", "state"), kStateRead, ".kestrad-state.json", false, true,
       true, false},
      {"state file member of the wrong kind", write(".kestrad-state.json", R"({"ended": "yes"})"), kStateRead,
       ".kestrad-state.json", false, true, true, false},
      // Stands for a full disk: the state file cannot be written.
      {"state file cannot be written", write(".kestrad-state.json.tmp/occupied", ""), "open ",
       ".kestrad-state.json.tmp: is a directory", false, true, true, false},
      {"measurement file not JSON", write("measurement.json", "{"), "json: ", "measurement.json", false, false, false,
       false},
      {"unknown base time type",
       [](const fs::path& dir, const test::JsonStore&) {
         nlohmann::json m = nlohmann::json::parse(test::ReadTextFile(dir / "measurement.json"));
         m["base_time_type"] = "BOGUS";
         test::WriteTextFile(dir / "measurement.json", m.dump());
       },
       "measurement `", "", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Uuid damaged = Uuid::New();
    const Uuid good = Uuid::New();
    const test::JsonStore d = Store(damaged, true);
    const test::JsonStore g = Store(good, true, 1, 2, kBaseTimeNanos + 1'000'000'000);
    const fs::path rel = fs::path(test::EscapeServerUrl(server_->URL())) / kProject.String() / kDamagedStamp;
    const std::string zip =
        Zip(ShortUuid(damaged) + ".zip", {{server_->URL(), kDamagedStamp, d}, {server_->URL(), "20240102_030405.679", g}},
            [&](const fs::path& root) { c.damage(root / rel, d); });

    const auto start = std::chrono::steady_clock::now();
    test::ProcessResult r = Run({"--api-token", "t", zip});
    ASSERT_FALSE(r.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    EXPECT_THAT(r.err, testing::StartsWith(c.err_prefix));
    if (c.err_file.empty()) {
      EXPECT_THAT(r.err, HasSubstr("`" + ShortUuid(damaged) + "`"));
    } else {
      const fs::path dir = c.in_sequence ? rel / FirstSequence(d).uuid.String() : rel;
      EXPECT_THAT(r.err, HasSubstr((dir / c.err_file).string())) << r.err;
    }
    EXPECT_EQ(RowOf(r.out, ShortUuid(damaged)).empty(), !c.listed) << r.out;
    if (c.listed) {
      EXPECT_THAT(RowOf(r.out, ShortUuid(damaged)), HasSubstr(" aborted ")) << r.out;
    }

    // What the server had confirmed, and nothing sent twice.
    EXPECT_EQ(server_->Requests("POST", ".*/measurements/" + damaged.String()).size(), c.created ? 1u : 0u);
    auto on_server = server_->Api().Measurement(damaged.String());
    EXPECT_EQ(on_server.has_value(), c.created);
    if (on_server) {
      EXPECT_FALSE(on_server->completed);
    }
    const test::SequenceDir& first = FirstSequence(d);
    for (const test::SequenceDir& seq : d.sequences) {
      std::vector<std::string> want;
      if (c.chunks_sent && seq.uuid == first.uuid) {
        for (const test::ChunkFile& f : seq.chunks) want.push_back(f.blob);
      }
      EXPECT_EQ(server_->Api().ReceivedChunks(damaged.String(), seq.uuid.String()), want);
    }

    ExpectAllChunksOnce(g);
    EXPECT_THAT(RowOf(r.out, ShortUuid(good)), HasSubstr(" uploaded "));
    EXPECT_TRUE(WorkDirGone());
  }
}

// A sequence file that names another sequence than its directory is an
// error of that store: nothing of that measurement is sent, the next
// database is uploaded.
TEST_F(UploadCommandTest, SequenceFileNamingAnotherSequenceEndsItsDatabase) {
  StartServer();
  constexpr const char* kDamagedStamp = "20240102_030405.678";
  struct Case {
    std::string name;
    bool other_is_sibling;  // the UUID named is that of the measurement's other sequence
  };
  for (const Case& c : {Case{"a UUID of no sequence", false}, Case{"the UUID of its other sequence", true}}) {
    SCOPED_TRACE(c.name);
    const Uuid damaged = Uuid::New();
    const Uuid good = Uuid::New();
    const test::JsonStore d = Store(damaged, true);
    const test::JsonStore g = Store(good, true, 1, 2, kBaseTimeNanos + 1'000'000'000);
    const test::SequenceDir& first = FirstSequence(d);
    const Uuid named = c.other_is_sibling ? (d.sequences[0].uuid == first.uuid ? d.sequences[1].uuid
                                                                               : d.sequences[0].uuid)
                                          : Uuid::New();
    const fs::path rel = fs::path(test::EscapeServerUrl(server_->URL())) / kProject.String() / kDamagedStamp /
                         first.uuid.String() / "sequence.json";
    const std::string zip =
        Zip(ShortUuid(damaged) + ".zip", {{server_->URL(), kDamagedStamp, d}, {server_->URL(), "20240102_030405.679", g}},
            [&](const fs::path& root) {
              nlohmann::json seq = nlohmann::json::parse(test::ReadTextFile(root / rel));
              seq["sequence_uuid"] = named.String();
              test::WriteTextFile(root / rel, seq.dump());
            });

    const auto start = std::chrono::steady_clock::now();
    test::ProcessResult r = Run({"--api-token", "t", zip});
    ASSERT_FALSE(r.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    EXPECT_THAT(r.err, testing::StartsWith("reading sequence " + first.uuid.String() + ": sequence_uuid \"" +
                                           named.String() + "\" does not match its directory"));
    EXPECT_THAT(r.err, HasSubstr(rel.string()));
    EXPECT_FALSE(server_->Api().Measurement(damaged.String()));
    EXPECT_THAT(server_->Requests("", ".*" + damaged.String() + ".*"), IsEmpty());
    ExpectAllChunksOnce(g);
    EXPECT_THAT(RowOf(r.out, ShortUuid(good)), HasSubstr(" uploaded "));
    EXPECT_TRUE(WorkDirGone());
  }
}

// TLS set-ups that no retry mends, and a proxy that refuses the tunnel or
// the request, end the whole run at once with one line naming the cause and
// the server; the trust store can be named through SSL_CERT_FILE and
// SSL_CERT_DIR.
TEST_F(UploadCommandTest, TlsAndProxyRefusalsEndTheRun) {
  const fs::path certs = tmp_ / "certs";
  fs::create_directories(certs);
  const test::CertificateFiles server_cert = test::MakeSelfSignedCertificate(certs, "server", "fake-corvane");
  const test::CertificateFiles elsewhere =
      test::MakeSelfSignedCertificate(certs, "elsewhere", "elsewhere", "DNS:elsewhere.test");
  const test::CertificateFiles client = test::MakeSelfSignedCertificate(certs, "client", "vantrel-client");
  const test::CertificateFiles stranger = test::MakeSelfSignedCertificate(certs, "stranger", "stranger");
  const fs::path trust_dir = test::WriteTrustDirectory(certs / "trusted", server_cert);
  test::RefusingProxy forbidding(403, "Forbidden");
  test::RefusingProxy asking(407, "Proxy Authentication Required");
  test::RefusingProxy rejecting(401, "Unauthorized");
  // Plain-HTTP proxies: the request itself goes to them, no tunnel.
  test::RefusingProxy plain_forbidding(403, "Forbidden");
  test::RefusingProxy plain_asking(407, "Proxy Authentication Required");
  test::RefusingProxy plain_rejecting(401, "Unauthorized");
  using Mode = test::FakeCorvaneServer::ClientCertificate;

  struct Case {
    std::string name;
    const test::CertificateFiles* served;  // null: no corvane server, the exports name corvane.example
    Mode client_mode;
    std::map<std::string, std::string> env;
    const test::CertificateFiles* presented;  // the client certificate given, if any
    // The line on standard error after "cannot use corvane server '<url>': "; empty: the upload succeeds.
    std::string cause;
    std::string unserved_url = "https://corvane.example";  // the exports' server when none is served
  };
  const std::vector<Case> cases = {
      {"untrusted server certificate", &server_cert, Mode::kNone, {}, nullptr,
       "tls: server certificate not accepted: SSL certificate problem: self-signed certificate"},
      {"host name not in the certificate", &elsewhere, Mode::kNone, {{"SSL_CERT_FILE", elsewhere.certificate}},
       nullptr,
       "tls: server certificate not accepted: SSL: no alternative certificate subject name matches target host "
       "name '127.0.0.1'"},
      {"client certificate required, none given", &server_cert, Mode::kRequired,
       {{"SSL_CERT_FILE", server_cert.certificate}}, nullptr, "tls: the server requires a client certificate"},
      {"client certificate refused", &server_cert, Mode::kRequired, {{"SSL_CERT_FILE", server_cert.certificate}},
       &stranger, "tls: the server refused the client certificate (unknown CA)"},
      {"proxy forbids the tunnel", nullptr, Mode::kNone, {{"HTTPS_PROXY", forbidding.URL()}}, nullptr,
       "proxy " + forbidding.URL() + " refused the tunnel: 403 Forbidden"},
      {"proxy asks for credentials", nullptr, Mode::kNone, {{"HTTPS_PROXY", asking.URL()}}, nullptr,
       "proxy " + asking.URL() + " refused the tunnel: 407 Proxy Authentication Required"},
      {"proxy refuses the credentials for the tunnel", nullptr, Mode::kNone, {{"HTTPS_PROXY", rejecting.URL()}},
       nullptr, "proxy " + rejecting.URL() + " refused the tunnel: 401 Unauthorized"},
      {"plain-HTTP proxy asks for credentials", nullptr, Mode::kNone, {{"HTTP_PROXY", plain_asking.URL()}}, nullptr,
       "proxy " + plain_asking.URL() + " refused the request: 407 Proxy Authentication Required",
       "http://corvane.example"},
      // Not told from the server's own answer: the refused version request ends the run.
      {"plain-HTTP proxy forbids", nullptr, Mode::kNone, {{"HTTP_PROXY", plain_forbidding.URL()}}, nullptr,
       "version request refused: 403 Forbidden", "http://corvane.example"},
      {"plain-HTTP proxy refuses the credentials", nullptr, Mode::kNone, {{"HTTP_PROXY", plain_rejecting.URL()}},
       nullptr, "version request refused: 401 Unauthorized", "http://corvane.example"},
      {"trusted through SSL_CERT_FILE, client certificate taken", &server_cert, Mode::kRequired,
       {{"SSL_CERT_FILE", server_cert.certificate}}, &client, ""},
      {"trusted through SSL_CERT_DIR", &server_cert, Mode::kNone, {{"SSL_CERT_DIR", trust_dir}}, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = c.unserved_url;
    if (c.served) {
      StartServer({.tls = test::FakeCorvaneServer::Tls{.certificate = c.served->certificate,
                                                        .private_key = c.served->private_key,
                                                        .client_certificate = c.client_mode,
                                                        .client_ca = client.certificate}});
      url = server_->URL();
    }
    const Uuid first = Uuid::New();
    const Uuid second = Uuid::New();
    const std::string zip = Zip(ShortUuid(first) + ".zip", {{url, "20240102_030405.678", Store(first, true, 1, 2)},
                                                        {url, "20240102_030405.679", Store(second, true, 1, 2)}});
    test::ProcessOptions env = test::CleanUploadEnv();
    for (const char* name : {"SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                             "http_proxy", "ALL_PROXY", "all_proxy"}) {
      env.unset_env.emplace_back(name);
    }
    env.set_env["NO_PROXY"] = "";
    env.set_env["no_proxy"] = "";
    for (const auto& [k, v] : c.env) env.set_env[k] = v;
    std::vector<std::string> args = {"--api-token", "t"};
    if (c.presented) {
      args.insert(args.end(), {"--tls-client-certificate", c.presented->certificate.string(),
                               "--tls-client-private-key", c.presented->private_key.string()});
    }
    args.push_back(zip);

    const auto start = std::chrono::steady_clock::now();
    test::ProcessResult r = test::RunProcess(kBinary, Args(args), 60s, env);
    // Its connection threads end before the test opens a directory: the TLS
    // library closes their sockets unseen by ThreadSanitizer, so a descriptor
    // number used again would read as a race.
    if (c.served) server_->Stop();
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(WorkDirGone());
    if (c.cause.empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(server_->Api().Measurement(first.String()));
      EXPECT_TRUE(server_->Api().Measurement(second.String()));
      continue;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "cannot use corvane server '" + url + "': " + c.cause + "\n");
    // The run ended: the later database was never started.
    EXPECT_EQ(RowOf(r.out, ShortUuid(second)), "") << r.out;
    if (c.served) {
      EXPECT_THAT(server_->Api().Measurements(), IsEmpty());
    }
  }
  EXPECT_THAT(forbidding.RequestLines(), testing::Each(testing::StartsWith("CONNECT corvane.example:443 ")));
  EXPECT_THAT(asking.RequestLines(), Not(IsEmpty()));
  EXPECT_THAT(rejecting.RequestLines(), testing::Each(testing::StartsWith("CONNECT corvane.example:443 ")));
  for (const test::RefusingProxy* plain : {&plain_forbidding, &plain_asking, &plain_rejecting}) {
    EXPECT_THAT(plain->RequestLines(), testing::Contains("GET http://corvane.example/api/v1/version HTTP/1.1"));
  }
}

// A 4xx reply to the version request, which every run sends first, ends the
// run as the refusals above do (a server's front that checks the client
// certificate over HTTP answers 400 to every request); 429 to it, and a 403
// of the server to another request, are retried as before.
TEST_F(UploadCommandTest, RefusedVersionRequestEndsTheRun) {
  struct Rule {
    std::string method;
    std::string path;
    int status;
    int times;
  };
  struct Case {
    std::string name;
    std::vector<Rule> faults;
    // The line on standard error after "cannot use corvane server '<url>': "; empty: the upload succeeds.
    std::string cause;
  };
  constexpr int kAlways = test::FakeCorvaneServer::kAlways;
  const std::vector<Case> cases = {
      {"400 to every version request", {{"GET", ".*/v1/version", 400, kAlways}},
       "version request refused: 400 Bad Request"},
      {"403 to every version request", {{"GET", ".*/v1/version", 403, kAlways}},
       "version request refused: 403 Forbidden"},
      {"404 to every version request", {{"GET", ".*/v1/version", 404, kAlways}},
       "version request refused: 404 Not Found"},
      // Whichever of the run's two version requests (the driver's client,
      // the engine's pool) comes first.
      {"400 to the first version request only", {{"GET", ".*/v1/version", 400, 1}},
       "version request refused: 400 Bad Request"},
      // One run for both, as each is slow: the pool falls back to the older
      // chunk upload, the refused creation is sent again next cycle.
      {"429 to every version request, 403 to the first measurement creation",
       {{"GET", ".*/v1/version", 429, kAlways}, {"POST", ".*/measurements/[0-9a-f-]+", 403, 1}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer();
    for (const Rule& f : c.faults) server_->InjectFault(f.method, f.path, test::Fault::Status(f.status), f.times);
    const Uuid first = Uuid::New();
    const Uuid second = Uuid::New();
    const test::JsonStore a = Store(first, true, 1, 2);
    const std::string zip = Zip(ShortUuid(first) + ".zip", {{server_->URL(), "20240102_030405.678", a},
                                                            {server_->URL(), "20240102_030405.679",
                                                             Store(second, true, 1, 2)}});
    const auto start = std::chrono::steady_clock::now();
    test::ProcessResult r = Run({"--api-token", "t", zip});
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(WorkDirGone());
    for (const Rule& f : c.faults) {
      std::vector<int> answered;
      for (const test::RecordedRequest& q : server_->Requests(f.method, f.path)) answered.push_back(q.status);
      EXPECT_THAT(answered, testing::Contains(f.status)) << f.method << " " << f.path;
    }
    if (c.cause.empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      ExpectAllChunksOnce(a);
      EXPECT_THAT(RowOf(r.out, ShortUuid(second)), HasSubstr(" uploaded "));
      continue;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "cannot use corvane server '" + server_->URL() + "': " + c.cause + "\n");
    EXPECT_EQ(RowOf(r.out, ShortUuid(second)), "") << r.out;
    EXPECT_FALSE(server_->Api().Measurement(second.String()));
  }
}

}  // namespace
}  // namespace vantrel

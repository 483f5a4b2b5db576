// End-to-end tests of `vantrel upload`: exports zipped by the test, the
// built executable run as a child process against the fake corvane server,
// and what the server, the table, the exit status and the disk show after.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/process.h"
#include "tests/support/sample_store.h"
#include "tests/support/temp_dir.h"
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

test::ProcessOptions CleanEnv() {
  test::ProcessOptions o;
  o.unset_env = {"AGENT_LOG", "AGENT_CORVANE_API_TOKEN", "AGENT_CORVANE_SERVER_URL", "VANTREL_TIMEOUT", "NO_COLOR"};
  o.set_env = {{"NO_COLOR", "1"}, {"TZ", "UTC"}};
  return o;
}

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

  // Writes the stores into one export tree and zips it, with `extra`
  // entries after the tree's.
  std::string Zip(const std::string& name, const std::vector<Placed>& stores,
                  const std::vector<test::ZipEntry>& extra = {}) {
    const fs::path root = tmp_ / ("tree-" + name);
    for (const Placed& p : stores) {
      test::WriteJsonStore(test::JsonStoreDir(root, p.server_url, kProject, p.stamp), p.store);
    }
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
    return test::RunProcess(kBinary, Args(std::move(extra), std::move(global)), 120s, CleanEnv());
  }

  // Every chunk of the store reached the server exactly once, in order.
  void ExpectAllChunksOnce(const test::JsonStore& s) {
    for (const test::SequenceDir& seq : s.sequences) {
      std::vector<std::string> want;
      for (const test::ChunkFile& c : seq.chunks) want.push_back(c.blob);
      EXPECT_EQ(server_->Api().ReceivedChunks(s.measurement.String(), seq.uuid.String()), want)
          << "sequence " << seq.uuid.String();
    }
  }

  bool WorkDirGone() const { return fs::is_empty(work_); }

  test::TempDir tmp_;
  fs::path work_ = tmp_ / "wd";  // the --work-dir option: the run's own directory goes inside
  std::unique_ptr<test::FakeCorvaneServer> server_;
};

// The last table printed: from its last header line to the end (the
// data-only note included).
std::string LastTable(const std::string& out) {
  const size_t at = out.rfind("SERVER_HOST");
  return at == std::string::npos ? std::string() : out.substr(at);
}

// The line of the last table that holds `needle`.
std::string RowOf(const std::string& out, const std::string& needle) {
  const std::string table = LastTable(out);
  size_t at = table.find(needle);
  if (at == std::string::npos) return "";
  size_t start = table.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return table.substr(start, table.find('\n', at) - start);
}

std::string Short(const Uuid& u) { return u.String().substr(0, 8); }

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

  EXPECT_THAT(RowOf(r.out, Short(complete)), HasSubstr("2024-01-02T03:04:05Z    uploaded "));
  EXPECT_THAT(RowOf(r.out, Short(data_only)), HasSubstr("2024-01-02T03:04:06Z    uploaded (data only) "));
  // Chunks of 200, 210 and 220 bytes in each held-back sequence.
  EXPECT_THAT(RowOf(r.out, Short(held)), HasSubstr("2024-01-02T03:04:07Z    uploading... 1260 [byte] "));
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
  EXPECT_THAT(RowOf(r.out, Short(m)), HasSubstr(" uploaded "));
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
  EXPECT_THAT(RowOf(r.out, Short(keep)), HasSubstr(" uploaded "));
  EXPECT_THAT(RowOf(r.out, Short(skip1)), HasSubstr(" excluded "));
  EXPECT_THAT(RowOf(r.out, Short(skip2)), HasSubstr(" excluded "));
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
  EXPECT_THAT(RowOf(r.out, Short(complete)), HasSubstr(" excluded "));
  EXPECT_THAT(RowOf(r.out, Short(data_only)), HasSubstr(" excluded "));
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
  EXPECT_THAT(RowOf(r.out, Short(complete)), HasSubstr(" uploaded "));
  EXPECT_THAT(RowOf(r.out, Short(data_only)), HasSubstr(" uploaded (data only) "));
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
  EXPECT_THAT(RowOf(r.out, Short(first)), HasSubstr(" uploaded "));
  EXPECT_EQ(RowOf(r.out, Short(second)), "");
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

TEST_F(UploadCommandTest, SqliteExportsAreReportedAndTheOthersGoOn) {
  StartServer();
  const Uuid m = Uuid::New();
  const test::JsonStore s = Store(m, true);
  const fs::path root = tmp_ / "tree";
  test::WriteJsonStore(test::JsonStoreDir(root, server_->URL(), kProject), s);
  test::WriteTextFile(root / test::EscapeServerUrl(server_->URL()) / kProject.String() / "edge.db", "SQLite");
  test::WriteZipOfTree(tmp_ / "a.zip", root);
  test::ProcessResult r = Run({"--api-token", "t", (tmp_ / "a.zip").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "failed to open 'edge.db': SQLite exports are not supported yet\n");
  ExpectAllChunksOnce(s);
  EXPECT_THAT(RowOf(r.out, Short(m)), HasSubstr(" uploaded "));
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
                       CleanEnv());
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
  const std::string zip = Zip("a.zip", {a, b}, {test::ZipEntry::Symlink(link, "/etc/hostname")});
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
  EXPECT_THAT(RowOf(r.out, Short(a.store.measurement)), HasSubstr(" uploaded "));
  EXPECT_THAT(RowOf(r.out, Short(b.store.measurement)), HasSubstr(" uploaded "));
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
  const std::string too_big = Zip("too-big.zip", {a}, {huge});
  const std::string growing = Zip("growing.zip", {a}, {grows});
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
  test::Process p = test::Process::Start(kBinary, Args({"--api-token", "t", zip}), CleanEnv());
  ASSERT_TRUE(server_->WaitFor([&] { return !server_->Requests("POST", ".*/stream_upload").empty(); }, 30s));
  p.Signal(SIGINT);
  p.Signal(SIGINT);
  test::ProcessResult r = p.Wait(30s);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "context canceled\n");
  EXPECT_THAT(RowOf(r.out, Short(m)), HasSubstr(" aborted "));
  EXPECT_EQ(RowOf(r.out, Short(later)), "");  // ended at once, never opened
  EXPECT_FALSE(server_->Api().Measurement(later.String()));
  EXPECT_TRUE(WorkDirGone());

  // A server that never answers: the table shows the measurement before
  // anything has reached the server, and the interrupt aborts it.
  const Uuid unreached = Uuid::New();
  const std::string zip2 = Zip("b.zip", {{"http://127.0.0.1:1", "20240102_030405.678", Store(unreached, true)}});
  test::Process q = test::Process::Start(kBinary, Args({"--api-token", "t", zip2}), CleanEnv());
  ASSERT_TRUE(q.WaitForOutput(" uploading... 1260 [byte] ", 30s));
  EXPECT_THAT(q.Stdout(), HasSubstr(Short(unreached)));
  q.Signal(SIGINT);
  r = q.Wait(30s);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "context canceled\n");
  EXPECT_THAT(RowOf(r.out, Short(unreached)), HasSubstr(" aborted "));
  EXPECT_TRUE(WorkDirGone());
}

}  // namespace
}  // namespace vantrel

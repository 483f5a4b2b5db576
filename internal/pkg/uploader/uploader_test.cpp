// The engine on real JSON-file stores against the fake corvane server, with
// real pooled client objects: what the server saw, in which order, and what
// the store holds afterwards.
#include "internal/pkg/uploader/uploader.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/pkg/db/jsondb/database.h"
#include "pkg/corvane/credential/credential.h"
#include "tests/support/certificate.h"
#include "tests/support/chunk_blobs.h"
#include "tests/support/chunk_upload_body.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/multi_store.h"
#include "tests/support/temp_dir.h"

namespace vantrel::uploader {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using Json = nlohmann::json;

const Uuid kProject = *Uuid::Parse("5a1c2d3e-4f50-4162-8374-8596a7b8c9d0");
constexpr int64_t kBaseTimeNanos = 1'700'000'000'000'000'000;

// A run of the engine on a task of its own, under a context that Stop (or
// the end of the object) cancels.
class BackgroundRun {
 public:
  BackgroundRun(Uploader& engine, format::AgentConfigDeferredUpload params, const Context& parent) {
    auto [ctx, cancel] = WithCancel(parent);
    cancel_ = cancel;
    task_ = std::jthread([this, &engine, ctx = ctx, params = std::move(params)] { result_ = engine.Run(ctx, params); });
  }
  ~BackgroundRun() { (void)Stop(); }  // a test that wants the outcome calls Stop itself
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Ends the run and returns Run's error.
  Error Stop() {
    cancel_();
    // Stop is called again by the destructor after a test has called it; the thread is then no
    // longer joinable and the stored result is returned once more.
    if (task_.joinable()) task_.join();
    return result_;
  }

 private:
  CancelFunc cancel_;
  Error result_;  // written by the task, read after the join
  std::jthread task_;
};

// Whether the engine reports idle within `limit`.
bool BecomesIdle(const Uploader& engine, Duration limit) {
  // Polls every 2ms until the flag is set or the time is up, and lets a last look at the flag
  // decide.
  const auto deadline = Clock::now() + limit;
  while (!engine.Idle() && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  return engine.Idle();
}

// What a sequence of a test store holds.
struct SeqShape {
  // With the default request size of 1024, chunks of 400 bytes go three to a batch: two make 800,
  // still below the size, and the third brings 1200. The batch counts in the tests rest on this.
  int chunks = 0;
  size_t chunk_size = 400;
  std::string upload_method = "Auto";
};

class UploaderRunTest : public ::testing::Test {
 protected:
  // A measurement with one base time and the given sequences; with
  // `complete` the daemon's state file makes it a complete export that has
  // ended.
  test::JsonStore Store(const std::vector<SeqShape>& sequences, bool complete = true) {
    test::JsonStore s;
    s.base_times.push_back(
        {.id = 1, .time = kBaseTimeNanos + (++stores_) * 1000, .type = "EDGE_RTC", .uploaded = false});
    uint32_t number = 0;
    for (const SeqShape& shape : sequences) {
      std::vector<test::ChunkFile> chunks;
      for (int i = 0; i < shape.chunks; ++i) {
        ++number;
        chunks.push_back({.id = number, .blob = test::ChunkBlob(number, shape.chunk_size, stores_)});
      }
      test::SequenceDir dir(Uuid::New(), chunks, number, number);
      dir.state = test::StateOf(chunks, shape.upload_method);
      s.sequences.push_back(std::move(dir));
    }
    if (complete) {
      s.state = test::MeasurementState{};
      s.state->name = fmt::format("run {}", stores_);
      s.state->description = "engine test";
      s.state->ended = true;
    }
    return s;
  }

  // Each call writes to a new numbered directory, .001 for the first, and remembers it under the
  // measurement's UUID. Reopen and the tests that damage files find it there.
  std::shared_ptr<model::Database> Open(const test::JsonStore& store) {
    auto dir = test::JsonStoreDir(tmp_.Path(), server_.URL(), kProject, fmt::format("20240102_030405.{:03}", ++dirs_));
    dirs_of_[store.measurement] = test::WriteJsonStore(dir, store);
    return Reopen(store.measurement);
  }
  // A new store object on the directory of an earlier Open, as a new run
  // of the tool would make.
  std::shared_ptr<model::Database> Reopen(const Uuid& measurement) {
    // The new object shares nothing in memory with the earlier one, so what it reports must have
    // been read from the files.
    auto db = internal::jsondb::NewDatabase(dirs_of_.at(measurement));
    EXPECT_FALSE(db->Open(ctx_));
    return db;
  }
  std::shared_ptr<model::Database> OpenAll(const std::vector<test::JsonStore>& stores) {
    std::vector<std::shared_ptr<model::Database>> dbs;
    for (const auto& s : stores) dbs.push_back(Open(s));
    // The engine sees the separate directories as one store with several measurements.
    auto multi = std::make_shared<test::MultiStore>(std::move(dbs));
    EXPECT_FALSE(multi->Open(ctx_));
    return multi;
  }

  // Every call makes a new edge UUID, so two engines of one test do not present the same one.
  corvane::Config ClientConfig() const {
    corvane::Config cfg;
    cfg.URL = server_.URL();
    cfg.ProjectUUID = kProject;
    cfg.EdgeUUID = Uuid::New();
    cfg.Credential = credential::NewAPIToken("tok-engine");
    cfg.RequestTimeout = 10s;
    return cfg;
  }

  // The command's settings, with every timer shortened.
  static Config EngineConfig(uint64_t concurrency = 1, bool data_only = false) {
    Config c;
    c.Downtime = 5ms;
    c.DowntimeMaxBackoff = 20ms;
    // Switched on for all tests: a measurement that ended while "COLLECTING" is deleted once its
    // data is sent. The refused-batch test sets that state to show that a broken measurement is
    // kept all the same.
    c.VacuumIncompleteMeasurement = true;
    c.UploadConcurrency = concurrency;
    c.IsBulkRequest = [] { return true; };
    c.DataOnly = data_only;
    c.cycle_pause = 20ms;
    c.error_pause = 10ms;
    return c;
  }

  static format::AgentConfigDeferredUpload Params(int64_t request_size = 1024) {
    format::AgentConfigDeferredUpload p;
    p.Priority = format::kPriorityHigherThanRealtime;
    p.AutoUpload = true;
    // Both sizes get the same value, so the expected batches hold whichever of the two the engine
    // picks.
    p.UploadRequestSize = request_size;
    p.UploadBulkRequestSize = request_size;
    return p;
  }

  // Runs the engine until it reports idle, then ends the run; Run's error.
  Error RunUntilIdle(Uploader& engine, format::AgentConfigDeferredUpload params = Params(),
                     std::chrono::milliseconds limit = 30s) {
    // The idle flag is set only after a pass loop ended with nothing left to do, so on return the
    // store has been worked through, apart from what the engine passes over. The error is that of
    // the cancelled context.
    BackgroundRun run(engine, std::move(params), ctx_);
    EXPECT_TRUE(BecomesIdle(engine, limit)) << "the engine did not become idle";
    return run.Stop();
  }

  // The requests about one measurement (its own paths and the chunk
  // uploads that name it), as "METHOD path-after-the-measurement".
  std::vector<std::string> Trail(const Uuid& m) const {
    // The text form of a UUID has 36 characters, so cutting the prefix and 36 more leaves the part
    // after the measurement. A PUT to <uuid>/end becomes "PUT /end", and the creation, which has
    // nothing after the UUID, becomes "POST " with its trailing space.
    std::vector<std::string> out;
    const std::string prefix = "/api/v1/projects/" + kProject.String() + "/measurements/";
    for (const auto& r : server_.Requests()) {
      if (r.path.starts_with(prefix + m.String())) {
        out.push_back(r.method + " " + r.path.substr(prefix.size() + 36));
      } else if (r.path == prefix + "stream_upload" && r.Header("X-Meas-UUID") == m.String()) {
        out.push_back("POST stream");
      } else if (r.path == prefix + "sequences/chunks") {
        // This request carries the measurement's UUID neither in its path nor in the header tested
        // above, so the body has to be decoded. A body that does not decode is left out of the
        // trail.
        auto batch = test::DecodeStoreDataChunks(r.body);
        if (batch && batch->measurement_uuid == m.String()) out.push_back("POST chunks");
      }
    }
    return out;
  }

  std::vector<schema::ChunkAbstract> ChunksLeft(model::Database& db, const Uuid& m, const Uuid& s) {
    auto list = db.Chunk(m)->List(ctx_, s);
    EXPECT_TRUE(list) << list.error().Message();
    // A failed listing also gives an empty vector, but the expectation above has by then failed
    // the test, so it cannot pass for an emptied sequence.
    return list ? *list : std::vector<schema::ChunkAbstract>{};
  }

  static std::vector<std::string> Blobs(const test::SequenceDir& s) {
    std::vector<std::string> out;
    for (const auto& c : s.chunks) out.push_back(c.blob);
    return out;
  }

  // Shared by the whole test and never cancelled; runs are ended through the child context of
  // BackgroundRun.
  Context ctx_ = Context::Background();
  test::TempDir tmp_;
  test::FakeCorvaneServer server_;
  int stores_ = 0;
  int dirs_ = 0;
  std::map<Uuid, std::filesystem::path> dirs_of_;
};

// The two upload forms: the stream on servers from 2.9.0 on, the protobuf
// chunk request before.
struct FormCase {
  std::string version;
  std::string chunk_request;  // in the trail
  std::string name;           // of the test case
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class UploaderFormTest : public UploaderRunTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(UploaderFormTest, CompleteStoreGoesUpInOrderAndLeavesNothingBehind) {
  server_.Api().SetVersion(GetParam().version);
  test::JsonStore store = Store({{.chunks = 7}, {.chunks = 2}});
  auto db = Open(store);
  auto listed = db->Measurement()->Find(ctx_, store.measurement, true);
  ASSERT_TRUE(listed && listed->Sequences.size() == 2);
  // Sequences go in the store's order; 7 chunks are 3 batches, 2 are one.
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());

  EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));

  const std::string s1 = "/sequences/" + listed->Sequences[0].UUID.String();
  const std::string s2 = "/sequences/" + listed->Sequences[1].UUID.String();
  const std::string up = GetParam().chunk_request;
  // The creation carries name and description, so the fetch finds both set
  // and the replacement is left out.
  std::vector<std::string> expected = {"POST ",     "POST /basetimes", "GET ", "PUT /end", "GET /sequences",
                                       "PUT " + s1, "PUT " + s2,       up,     up,         up,
                                       up,          "PUT /complete"};
  std::vector<std::string> trail = Trail(store.measurement);
  ASSERT_GE(trail.size(), expected.size());
  EXPECT_THAT(std::vector(trail.begin(), trail.begin() + static_cast<long>(expected.size())),
              ElementsAreArray(expected));
  // Later passes and cycles only ask which sequences are finalised.
  for (size_t i = expected.size(); i < trail.size(); ++i) EXPECT_EQ(trail[i], "GET /sequences");

  auto m = db->Measurement()->Find(ctx_, store.measurement, true);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_TRUE(m->Status.IDUploaded && m->Status.NameAndDescriptionUploaded && m->Status.EndedUploaded &&
              m->Status.CompletedUploaded);
  ASSERT_EQ(m->BaseTimes.size(), 1u);
  EXPECT_TRUE(m->BaseTimes[0].Uploaded);
  for (const auto& s : store.sequences) {
    EXPECT_TRUE(ChunksLeft(*db, store.measurement, s.uuid).empty());
    EXPECT_EQ(server_.Api().ReceivedChunks(store.measurement.String(), s.uuid.String()), Blobs(s));
  }
}

INSTANTIATE_TEST_SUITE_P(UploaderForms, UploaderFormTest,
                         ::testing::Values(FormCase{"2.9.0", "POST stream", "Stream290"},
                                           FormCase{"2.10.1", "POST stream", "Stream2101"},
                                           FormCase{"2.8.9", "POST chunks", "Chunks289"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(UploaderRunTest, LegacyBodiesCarryTheOriginalChunks) {
  server_.Api().SetVersion("2.8.9");
  test::JsonStore store = Store({{.chunks = 5}});
  auto db = Open(store);
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
  EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));

  std::vector<std::string> sent;
  for (const auto& r : server_.Requests("POST", ".*/measurements/sequences/chunks")) {
    auto batch = test::DecodeStoreDataChunks(r.body);
    ASSERT_TRUE(batch) << batch.error();
    EXPECT_EQ(batch->sequence_uuid, store.sequences[0].uuid.String());
    sent.insert(sent.end(), batch->chunks.begin(), batch->chunks.end());
  }
  EXPECT_EQ(sent, Blobs(store.sequences[0]));
  EXPECT_TRUE(server_.Requests("POST", ".*/stream_upload").empty());
}

// Chunks per request for a request size, an overriding size and a chunk size.
struct BatchCase {
  int64_t request_size;
  // At 0 the request size above applies; a larger value replaces it.
  int64_t force_request_size;
  size_t chunk_size;
  int chunks;
  std::vector<size_t> per_request;
  std::string name;  // of the test case
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class UploaderBatchingTest : public UploaderRunTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(UploaderBatchingTest, StreamRequestsHoldTheBatches) {
  const BatchCase& c = GetParam();
  test::JsonStore store = Store({{.chunks = c.chunks, .chunk_size = c.chunk_size}});
  auto db = Open(store);
  Config cfg = EngineConfig();
  cfg.ForceRequestSize = c.force_request_size;
  auto engine = NewUploader(db, ClientConfig(), nullptr, cfg);
  EXPECT_TRUE(Is(RunUntilIdle(*engine, Params(c.request_size)), kErrCanceled));

  std::vector<size_t> per_request;
  std::vector<std::string> sent;
  for (const auto& r : server_.Requests("POST", ".*/stream_upload")) {
    auto content = test::GunzipSingleMember(r.body);
    ASSERT_TRUE(content) << content.error();
    auto frames = test::SplitLengthPrefixedFrames(*content);
    ASSERT_TRUE(frames) << frames.error();
    per_request.push_back(frames->size());
    sent.insert(sent.end(), frames->begin(), frames->end());
  }
  EXPECT_EQ(per_request, c.per_request);
  EXPECT_EQ(sent, Blobs(store.sequences[0]));
}

INSTANTIATE_TEST_SUITE_P(UploaderSizes, UploaderBatchingTest,
                         ::testing::Values(BatchCase{1024, 0, 400, 8, {3, 3, 2}, "OverTheSizeEndsABatch"},
                                           BatchCase{1000, 0, 400, 4, {3, 1}, "BelowTheSizeTheSame"},
                                           BatchCase{1048576, 500, 400, 5, {2, 2, 1}, "ForcedSizeWins"},
                                           BatchCase{1024, 0, 2000, 2, {1, 1}, "ChunkAboveTheSizeGoesAlone"},
                                           BatchCase{1200, 0, 400, 4, {3, 1}, "ReachingTheSizeEndsABatch"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(UploaderRunTest, ServerErrorsAreRetriedAndNothingGoesTwiceAfterSuccess) {
  test::JsonStore store = Store({{.chunks = 6}});
  auto db = Open(store);
  const std::string m = ".*/measurements/" + store.measurement.String();
  server_.InjectFault("POST", m, test::Fault::Status(503), 2);
  server_.InjectFault("POST", m + "/basetimes", test::Fault::Status(429), 1);
  server_.InjectFault("PUT", m + "/end", test::Fault::Status(503), 1);
  server_.InjectFault("GET", m + "/sequences", test::Fault::Status(429), 2);
  server_.InjectFault("POST", ".*/stream_upload", test::Fault::Status(503), 2);
  server_.InjectFault("POST", ".*/stream_upload", test::Fault::Status(429), 1);
  server_.InjectFault("PUT", m + "/complete", test::Fault::Status(503), 1);
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
  EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));

  EXPECT_EQ(server_.Api().ReceivedChunks(store.measurement.String(), store.sequences[0].uuid.String()),
            Blobs(store.sequences[0]));
  // Answers the engine takes as success (a repeated base time gets 409).
  auto succeeded = [&](std::string_view method, const std::string& path) {
    size_t n = 0;
    for (const auto& r : server_.Requests(method, path)) n += r.status / 100 == 2 || r.status == 409;
    return n;
  };
  EXPECT_EQ(server_.Requests("POST", m).size(), 3u);
  EXPECT_EQ(succeeded("POST", m), 1u);
  EXPECT_EQ(succeeded("POST", m + "/basetimes"), 1u);
  EXPECT_EQ(succeeded("PUT", m + "/end"), 1u);
  EXPECT_EQ(succeeded("PUT", m + "/complete"), 1u);
  EXPECT_EQ(succeeded("POST", ".*/stream_upload"), 2u);
  EXPECT_TRUE(ChunksLeft(*db, store.measurement, store.sequences[0].uuid).empty());
}

TEST_F(UploaderRunTest, DataOnlyStoreSendsOnlyCreationBaseTimesSequencesAndData) {
  test::JsonStore store = Store({{.chunks = 4}}, /*complete=*/false);
  auto db = Open(store);
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig(1, /*data_only=*/true));
  EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));

  const std::string s = "/sequences/" + store.sequences[0].uuid.String();
  std::vector<std::string> trail = Trail(store.measurement);
  ASSERT_GE(trail.size(), 6u);
  EXPECT_THAT(std::vector(trail.begin(), trail.begin() + 6),
              ElementsAreArray(std::vector<std::string>{"POST ", "POST /basetimes", "GET /sequences", "PUT " + s,
                                                        "POST stream", "POST stream"}));
  // Later passes create again (the server's 409 counts as success) and
  // register the unfinalised sequence again; nothing else is ever sent.
  for (const std::string& t : trail) {
    EXPECT_TRUE(t == "POST " || t == "POST /basetimes" || t == "GET /sequences" || t == "PUT " + s ||
                t == "POST stream")
        << t;
  }
  EXPECT_EQ(server_.Requests("POST", ".*/basetimes").size(), 1u);
  for (const auto& r : server_.Requests("PUT", ".*" + s)) {
    Json body = Json::parse(r.body);
    EXPECT_FALSE(body.contains("expected_data_points") || body.contains("final_sequence_number")) << r.body;
  }
  EXPECT_EQ(server_.Api().ReceivedChunks(store.measurement.String(), store.sequences[0].uuid.String()),
            Blobs(store.sequences[0]));
  EXPECT_TRUE(ChunksLeft(*db, store.measurement, store.sequences[0].uuid).empty());
}

TEST_F(UploaderRunTest, CancelledRunResumesWithoutLossOrDuplicatesBeyondTheBatchInFlight) {
  test::JsonStore store = Store({{.chunks = 60}});
  auto db = Open(store);
  server_.InjectFault("POST", ".*/stream_upload", test::Fault::Delay(15ms), test::FakeCorvaneServer::kAlways);
  {
    auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
    BackgroundRun run(*engine, Params(), ctx_);
    ASSERT_TRUE(server_.WaitFor([&] { return server_.Requests("POST", ".*/stream_upload").size() >= 5; }, 20s));
    Error result = run.Stop();
    EXPECT_TRUE(Is(result, kErrCanceled)) << result.Message();
  }
  const size_t before = ChunksLeft(*db, store.measurement, store.sequences[0].uuid).size();
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, 60u);

  auto again = Reopen(store.measurement);
  auto engine = NewUploader(again, ClientConfig(), nullptr, EngineConfig());
  EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));

  std::vector<std::string> received =
      server_.Api().ReceivedChunks(store.measurement.String(), store.sequences[0].uuid.String());
  std::map<std::string, int> times;
  for (const auto& blob : received) ++times[blob];
  std::vector<std::string> twice;
  for (const auto& blob : Blobs(store.sequences[0])) {
    EXPECT_GE(times[blob], 1);
    EXPECT_LE(times[blob], 2);
    if (times[blob] == 2) twice.push_back(blob);
  }
  EXPECT_LE(twice.size(), 3u) << "more than one batch went twice";
  EXPECT_TRUE(ChunksLeft(*again, store.measurement, store.sequences[0].uuid).empty());
  auto m = again->Measurement()->Find(ctx_, store.measurement, false);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->Status.CompletedUploaded);
}

class UploaderConcurrencyTest : public UploaderRunTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(UploaderConcurrencyTest, ServerNeverSeesMoreRequestsAtOnceThanClients) {
  std::vector<test::JsonStore> stores;
  for (int i = 0; i < 6; ++i) stores.push_back(Store({{.chunks = 6}, {.chunks = 2}}));
  auto db = OpenAll(stores);
  server_.InjectFault("", ".*", test::Fault::Delay(10ms), test::FakeCorvaneServer::kAlways);
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig(GetParam()));
  EXPECT_TRUE(Is(RunUntilIdle(*engine, Params(), 60s), kErrCanceled));

  EXPECT_LE(server_.MaxRequestsInFlight(), GetParam());
  if (GetParam() > 1) {
    EXPECT_GE(server_.MaxRequestsInFlight(), 2u);
  }
  for (const auto& store : stores) {
    for (const auto& s : store.sequences) {
      EXPECT_EQ(server_.Api().ReceivedChunks(store.measurement.String(), s.uuid.String()), Blobs(s));
    }
    EXPECT_EQ(server_.Requests("PUT", ".*/" + store.measurement.String() + "/complete").size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(UploaderClients, UploaderConcurrencyTest, ::testing::Values(1u, 3u));

TEST_F(UploaderRunTest, ExcludedRemovedAndEmptyStoresSendNothing) {
  test::JsonStore broken = Store({{.chunks = 2}});
  broken.state->validation = "BROKEN";
  test::JsonStore removed = Store({{.chunks = 2}});
  removed.state->validation = "REMOVED";
  auto db = OpenAll({broken, removed});
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
  EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));
  for (const auto& r : server_.Requests()) EXPECT_EQ(r.path, "/api/v1/version") << r.method << " " << r.path;
  EXPECT_EQ(ChunksLeft(*db, broken.measurement, broken.sequences[0].uuid).size(), 2u);
  EXPECT_EQ(ChunksLeft(*db, removed.measurement, removed.sequences[0].uuid).size(), 2u);

  auto empty = std::make_shared<test::MultiStore>(std::vector<std::shared_ptr<model::Database>>{});
  auto idle = NewUploader(empty, ClientConfig(), nullptr, EngineConfig());
  EXPECT_TRUE(Is(RunUntilIdle(*idle), kErrCanceled));
}

TEST_F(UploaderRunTest, TrashedMeasurementFoundValidIsUploadedBeforeTheEngineIdles) {
  // The chunks decide, not the totals a state file claims.
  for (bool stale_totals : {false, true}) {
    SCOPED_TRACE(stale_totals ? "state file claims no chunks" : "state file counts the chunks");
    test::JsonStore store = Store({{.chunks = 3}});
    store.state->validation = "TRASHED";
    store.state->id_uploaded = true;
    if (stale_totals) store.sequences[0].state = test::SequenceState{};
    test::FakeMeasurement live;
    live.project_uuid = kProject.String();
    live.uuid = store.measurement.String();
    server_.Api().PutMeasurement(live);
    auto db = Open(store);
    auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
    EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));

    auto m = db->Measurement()->Find(ctx_, store.measurement, false);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Validation, schema::kValidationValid);
    EXPECT_TRUE(ChunksLeft(*db, store.measurement, store.sequences[0].uuid).empty());
    EXPECT_EQ(server_.Api().ReceivedChunks(store.measurement.String(), store.sequences[0].uuid.String()),
              Blobs(store.sequences[0]));
  }
}

TEST_F(UploaderRunTest, RefusedBatchMarksBrokenKeepsItsChunksAndKeepsTheMeasurement) {
  test::JsonStore store = Store({{.chunks = 6}});
  store.state->collection_state = "COLLECTING";  // would be deleted once all is sent
  auto db = Open(store);
  server_.InjectFault("POST", ".*/stream_upload", test::Fault::Status(400), 1);
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
  EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));

  auto m = db->Measurement()->Find(ctx_, store.measurement, false);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Validation, schema::kValidationBroken);
  auto left = ChunksLeft(*db, store.measurement, store.sequences[0].uuid);
  ASSERT_EQ(left.size(), 3u);  // the refused first batch
  EXPECT_EQ(left[0].ID, store.sequences[0].chunks[0].id);
  EXPECT_TRUE(server_.Requests("PUT", ".*/complete").empty());
  // The refused measurement is passed over from then on.
  EXPECT_EQ(server_.Requests("POST", ".*/stream_upload").size(), 2u);
}

TEST_F(UploaderRunTest, MeasurementEndedWhileCollectingIsDeletedOnceSentAndNeverCompleted) {
  test::JsonStore store = Store({{.chunks = 4}});
  store.state->collection_state = "COLLECTING";
  auto db = Open(store);
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
  EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));

  auto list = db->Measurement()->List(ctx_, true);
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_TRUE(list->empty());
  EXPECT_TRUE(server_.Requests("PUT", ".*/complete").empty());
  EXPECT_EQ(server_.Api().ReceivedChunks(store.measurement.String(), store.sequences[0].uuid.String()),
            Blobs(store.sequences[0]));
}

TEST_F(UploaderRunTest, HeldSequenceStaysAndBlocksCompletion) {
  test::JsonStore store = Store({{.chunks = 2, .chunk_size = 400, .upload_method = "Hold"}, {.chunks = 3}});
  auto db = Open(store);
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
  EXPECT_TRUE(Is(RunUntilIdle(*engine), kErrCanceled));

  EXPECT_EQ(ChunksLeft(*db, store.measurement, store.sequences[0].uuid).size(), 2u);
  EXPECT_TRUE(ChunksLeft(*db, store.measurement, store.sequences[1].uuid).empty());
  EXPECT_TRUE(server_.Requests("PUT", ".*/complete").empty());
}

TEST_F(UploaderRunTest, NewRunParametersTakeEffectInTheNextCycle) {
  test::JsonStore store = Store({{.chunks = 3}});
  auto db = Open(store);
  // Room for one record lets the Send below return without waiting for the engine to take it.
  auto updates = std::make_shared<Channel<format::AgentConfigDeferredUpload>>(1);
  auto engine = NewUploader(db, ClientConfig(), updates, EngineConfig());
  format::AgentConfigDeferredUpload off = Params();
  off.AutoUpload = false;
  BackgroundRun run(*engine, off, ctx_);

  // With automatic upload off the chunks stay, and so does completion.
  ASSERT_TRUE(BecomesIdle(*engine, 20s));
  EXPECT_TRUE(server_.Requests("POST", ".*/stream_upload").empty());
  EXPECT_EQ(ChunksLeft(*db, store.measurement, store.sequences[0].uuid).size(), 3u);

  // The update ends the wait the running cycle is in, and the next cycle starts with it. The
  // engine is not restarted in between.
  ASSERT_FALSE(updates->Send(ctx_, Params()));
  // Waits for the completion and not for idle, because the idle flag may still be set from the
  // cycle before the update.
  EXPECT_TRUE(server_.WaitFor([&] { return server_.Requests("PUT", ".*/complete").size() == 1; }, 20s));
  EXPECT_EQ(server_.Api().ReceivedChunks(store.measurement.String(), store.sequences[0].uuid.String()),
            Blobs(store.sequences[0]));
  Error result = run.Stop();
  EXPECT_TRUE(Is(result, kErrCanceled)) << result.Message();
}

TEST_F(UploaderRunTest, SecondRunOfARunningEngineIsRefused) {
  test::JsonStore store = Store({{.chunks = 1}});
  auto db = Open(store);
  server_.InjectFault("", ".*", test::Fault::Delay(20ms), test::FakeCorvaneServer::kAlways);
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
  BackgroundRun run(*engine, Params(), ctx_);
  // A first request proves that the background run has passed the guard; calling Run earlier could
  // win it instead.
  ASSERT_TRUE(server_.WaitForRequests(1, 10s));
  // This call uses a context that never ends, so it comes back only because it is refused.
  EXPECT_TRUE(engine->Run(ctx_, Params()).SameAs(kErrAlreadyRunning));
}

// Whether `ctx` ends within `limit`.
bool EndsWithin(const Context& ctx, Duration limit) {
  // The same 2ms polling as in BecomesIdle, here on the end of a context.
  const auto deadline = Clock::now() + limit;
  while (!ctx.Done() && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  return ctx.Done();
}

// An error of the store ends the engine's work on it: Failed() ends with
// that error, the rest of the pass is not sent, and the engine never reports
// idle (while server errors keep being retried, as the tests above show).
TEST_F(UploaderRunTest, StoreFailureHaltsTheEngine) {
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path& dir, const test::JsonStore& store)> damage;
    std::string want_prefix;  // of Failed's cause
    size_t creations;         // of the measurement on the server
    size_t streams;           // batches sent
  };
  const std::vector<Case> cases = {
      {"state file cannot be written",
       [](const std::filesystem::path& dir, const test::JsonStore&) {
         test::WriteTextFile(dir / ".kestrad-state.json.tmp" / "occupied", "");
       },
       "open ", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    test::JsonStore store = Store({{.chunks = 4}});  // two batches
    auto db = Open(store);
    c.damage(dirs_of_.at(store.measurement), store);
    Config config = EngineConfig();
    config.UploadEvenIfSuspended = true;  // an unreadable sequence state holds its sequence
    auto engine = NewUploader(db, ClientConfig(), nullptr, config);
    BackgroundRun run(*engine, Params(), ctx_);
    ASSERT_TRUE(EndsWithin(engine->Failed(), 20s));
    EXPECT_THAT(engine->Failed().Cause().Message(), ::testing::StartsWith(c.want_prefix));
    std::this_thread::sleep_for(100ms);  // several cycles' pauses: nothing more may go out
    EXPECT_FALSE(engine->Idle());
    Error result = run.Stop();
    EXPECT_TRUE(Is(result, kErrCanceled)) << result.Message();
    EXPECT_EQ(server_.Requests("POST", ".*/measurements/" + store.measurement.String()).size(), c.creations);
    EXPECT_EQ(server_.Requests("POST", ".*/stream_upload").size(), c.streams);
    EXPECT_TRUE(server_.Requests("PUT", ".*/complete").empty());
  }
}

// Data that one measurement cannot send gives up that measurement only:
// nothing more of it is sent in any later pass or cycle, while the other
// measurement is uploaded, the engine goes idle and nothing halts it.
TEST_F(UploaderRunTest, UnsendableMeasurementIsGivenUpAndTheOthersGoOn) {
  struct Case {
    std::string name;
    std::function<void(test::JsonStore& bad)> damage;
    std::function<void(const std::filesystem::path& dir, const test::JsonStore& bad)> damage_files;
    std::string want_prefix;  // of the failure, after "measurement `<m8>`"
    size_t streams;           // batches of the bad measurement sent
  };
  const std::vector<Case> cases = {
      {"unknown base time type", [](test::JsonStore& bad) { bad.base_time_type = "BOGUS"; }, nullptr,
       ": unsupported base time type \"BOGUS\"", 0},
      {"a chunk counted by the sequence state but gone", nullptr,
       [](const std::filesystem::path& dir, const test::JsonStore& bad) {
         std::filesystem::remove(dir / bad.sequences[0].uuid.String() /
                                 fmt::format("{}.pbstream", bad.sequences[0].chunks[0].id));
       },
       ": sequence ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    test::JsonStore bad = Store({{.chunks = 2}});
    if (c.damage) c.damage(bad);
    const test::JsonStore good = Store({{.chunks = 2}});
    auto db = OpenAll({bad, good});
    if (c.damage_files) c.damage_files(dirs_of_.at(bad.measurement), bad);
    auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig(2));
    BackgroundRun run(*engine, Params(), ctx_);
    ASSERT_TRUE(BecomesIdle(*engine, 20s));
    const std::vector<std::string> trail = Trail(bad.measurement);
    std::this_thread::sleep_for(100ms);  // several cycles: nothing more of it may go out
    EXPECT_EQ(Trail(bad.measurement), trail);
    Error result = run.Stop();
    EXPECT_TRUE(Is(result, kErrCanceled)) << result.Message();

    EXPECT_FALSE(engine->Failed().Done());
    const auto failures = engine->MeasurementFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, bad.measurement);
    EXPECT_THAT(failures[0].second.Message(),
                ::testing::StartsWith("measurement `" + bad.measurement.String().substr(0, 8) + "`" + c.want_prefix));
    EXPECT_EQ(std::count(trail.begin(), trail.end(), "POST stream"), static_cast<long>(c.streams));
    EXPECT_EQ(std::count(trail.begin(), trail.end(), "PUT /complete"), 0);
    EXPECT_EQ(server_.Api().ReceivedChunks(good.measurement.String(), good.sequences[0].uuid.String()),
              Blobs(good.sequences[0]));
    EXPECT_TRUE(server_.Api().Measurement(good.measurement.String())->completed);
  }
}

// A server whose certificate is not trusted refuses every request alike:
// the engine ends its work with the one line that names the server.
TEST_F(UploaderRunTest, RefusedConnectionHaltsTheEngine) {
  test::TempDir certs;
  auto cert = test::MakeSelfSignedCertificate(certs.Path(), "server", "fake-corvane");
  test::FakeCorvaneServer tls(
      {.tls = test::FakeCorvaneServer::Tls{.certificate = cert.certificate, .private_key = cert.private_key}});
  auto db = Open(Store({{.chunks = 1}}));
  corvane::Config client = ClientConfig();
  client.URL = tls.URL();
  auto engine = NewUploader(db, client, nullptr, EngineConfig());
  BackgroundRun run(*engine, Params(), ctx_);
  ASSERT_TRUE(EndsWithin(engine->Failed(), 20s));
  EXPECT_EQ(engine->Failed().Cause().Message(),
            "cannot use corvane server '" + tls.URL() +
                "': tls: server certificate not accepted: SSL certificate problem: self-signed certificate");
  EXPECT_EQ(tls.RequestCount(), 0u);
}

// The pool's own version inquiry is no task's: a 4xx reply to it, which
// every later request would meet too, halts the engine all the same.
TEST_F(UploaderRunTest, RefusedVersionInquiryHaltsTheEngine) {
  server_.InjectFault("GET", ".*/v1/version", test::Fault::Status(400), test::FakeCorvaneServer::kAlways);
  auto db = Open(Store({{.chunks = 1}}));
  auto engine = NewUploader(db, ClientConfig(), nullptr, EngineConfig());
  BackgroundRun run(*engine, Params(), ctx_);
  ASSERT_TRUE(EndsWithin(engine->Failed(), 20s));
  EXPECT_EQ(engine->Failed().Cause().Message(),
            "cannot use corvane server '" + server_.URL() + "': version request refused: 400 Bad Request");
  Error result = run.Stop();
  EXPECT_TRUE(Is(result, kErrCanceled)) << result.Message();
}

}  // namespace
}  // namespace vantrel::uploader

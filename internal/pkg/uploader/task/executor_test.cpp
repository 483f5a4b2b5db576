// The executor on real JSON-file stores against the fake corvane server,
// through real client objects: what the server saw, what the store holds
// afterwards, the retry loop and the events.
#include "internal/pkg/uploader/task/executor.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/pkg/db/jsondb/database.h"
#include "pkg/corvane/command/failure.h"
#include "pkg/corvane/command/server_response_error.h"
#include "pkg/corvane/corvane.h"
#include "pkg/corvane/credential/credential.h"
#include "pkg/log/log.h"
#include "pkg/protos/agent/pb.h"
#include "tests/support/certificate.h"
#include "tests/support/chunk_upload_body.h"
#include "tests/support/export_tree.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/temp_dir.h"

namespace vantrel::task {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// These literals are dereferenced straight from the parse result, so each must stay a well-formed
// UUID. Both are configured on every client that OpenClient builds, and the fake server's
// measurements carry the same pair.
const Uuid kProject = *Uuid::Parse("5a1c2d3e-4f50-4162-8374-8596a7b8c9d0");
const Uuid kEdge = *Uuid::Parse("e1e2e3e4-f5f6-4718-991a-1b1c1d1e1f20");
// The instant is 1'700'000'000 s plus 123 ms. The non-zero milliseconds let
// BaseTimeGoesInUtcAndIsRecorded see that the fraction survives the conversion to text.
constexpr int64_t kBaseTimeNanos = 1'700'000'000'123'000'000;

// Collects the executor's events for later assertions. The lock is needed because an event may
// come from the client's request worker while the test thread reads.
class RecordingEmitter final : public StateEmitter {
 public:
  void Emit(const State& s) override {
    std::lock_guard lock(mu_);
    events_.push_back(s);
  }
  std::vector<State> Events() const {
    // Returns a copy made under the lock, so a test can index into it while further events arrive.
    // Each call is a fresh snapshot.
    std::lock_guard lock(mu_);
    return events_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<State> events_;  // guarded by mu_
};

// Retries in milliseconds instead of seconds.
std::unique_ptr<api::Backoff> ShortBackoff(std::chrono::nanoseconds base = 10ms) {
  // With the default base of 10 ms the limit is 40 ms and the jitter limit 10 ms. The fixed seed
  // makes each new back-off draw the same sequence of jitters.
  auto b = std::make_unique<api::ExponentialBackoffWithJitter>();
  b->Duration = base;
  b->BackoffLimit = 4 * base;
  b->JitterLimit = base;
  b->Rand.seed(7);
  return b;
}

// Notes the attempt numbers the retry loop asks for; waits 1 ms for each
// but the first.
class RecordingBackoff final : public api::Backoff {
 public:
  explicit RecordingBackoff(std::vector<int64_t>& attempts) : attempts_(attempts) {}
  std::chrono::nanoseconds Get(int64_t n) override {
    // Records the number before any wait, so an attempt that is cancelled or fails later still
    // shows up in the list.
    attempts_.push_back(n);
    // A negative number stands for the first try that goes at once, so it gets no delay. Attempt 0
    // and the later ones wait 1 ms.
    return n < 0 ? 0ms : 1ms;
  }

 private:
  std::vector<int64_t>& attempts_;  // the test's; outlives the executor
};

// One serialised pb.StoreDataChunk.
std::string Blob(uint32_t sequence_number) {
  // Only the sequence number is set, which keeps blobs tiny and distinct: Blob(1) is the two bytes
  // 08 01, and Blob(128) needs three because the varint takes two.
  pb::StoreDataChunk c;
  c.set_sequence_number(sequence_number);
  return c.SerializeAsString();
}

// Gives the HTTP status held in the error, or 0 when there is none. Zero covers both success and a
// failure without any server reply, so tests that expect 0 must also check the error itself.
int64_t StatusOf(const Error& err) {
  const auto* r = As<command::CorvaneServerResponseError>(err);
  return r ? r->StatusCode : 0;
}

// One fake server and one temporary directory serve a whole test, while Open replaces the store
// and the client. Tests that loop over cases call TearDown at the top of each round to close the
// previous pair before opening the next, and clear the emitter or the server's request log where
// they count from zero.
class TaskExecutorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The client closes before the store, because result hooks that run on its worker write to
    // that store. The null checks matter in the first round of a looping test, when nothing has
    // been opened yet.
    if (client_) (void)client_->Close();
    if (db_) (void)db_->Close();  // teardown: the test has asserted what it needs
  }

  // A measurement with its own EDGE_RTC base time and the given sequences;
  // with `state` unset the export is data-only.
  test::JsonStore Store(std::vector<test::SequenceDir> sequences = {}, bool with_state = true) {
    // The measurement starts with nothing uploaded: its single base time is unsent, and `ended` is
    // set so that the end and completion steps have something to report.
    test::JsonStore s;
    s.base_times.push_back(test::BaseTimeFile{.id = 1, .time = kBaseTimeNanos, .type = "EDGE_RTC", .uploaded = false});
    s.sequences = std::move(sequences);
    if (with_state) {
      s.state = test::MeasurementState{};
      s.state->name = "run 7";
      s.state->description = "bench test";
      s.state->ended = true;
    }
    return s;
  }

  // A new export directory for every store a test opens.
  std::filesystem::path NextDir() {
    // The counter goes up before it is used, so the directories end in .001, .002 and so on, and a
    // looping test never reopens the files of an earlier case.
    return test::JsonStoreDir(tmp_.Path(), server_.URL(), kProject, fmt::format("20240102_030405.{:03}", ++stores_));
  }

  // Writes the store to disk, opens it, connects a client to the fixture's server and returns the
  // measurement as read back from the files. The returned record is a snapshot: later store writes
  // show only through Load.
  schema::Measurement Open(const test::JsonStore& store) {
    auto dir = test::WriteJsonStore(NextDir(), store);
    db_ = internal::jsondb::NewDatabase(dir);
    EXPECT_FALSE(db_->Open(ctx_));
    OpenClient(server_.URL());
    return Load(store.measurement);
  }

  // Returns void because the ASSERT macros require it. A failed assertion here ends only this
  // function, and the calling test goes on without a usable client.
  void OpenClient(const std::string& url) {
    corvane::Config cfg;
    cfg.URL = url;
    cfg.ProjectUUID = kProject;
    cfg.EdgeUUID = kEdge;
    cfg.Credential = credential::NewAPIToken("tok-task");
    cfg.RequestTimeout = 10s;
    auto c = corvane::NewCorvane(cfg);
    ASSERT_TRUE(c) << c.error().Message();
    client_ = *c;
    // Opening must succeed even when no server listens, as the refused-connection test relies on
    // that, and must leave the server's request count at 0, which
    // CreationWithoutItsOwnBaseTimeSendsNothing checks.
    ASSERT_FALSE(client_->OpenWithInquire(ctx_, {}));
  }

  // Reads the record from the store again, which is how tests tell a flag that was written from
  // one merely set in memory. A failed read is reported and yields a default record, so the test
  // continues.
  schema::Measurement Load(const Uuid& uuid) {
    auto m = db_->Measurement()->Find(ctx_, uuid, true);
    EXPECT_TRUE(m) << m.error().Message();
    return m ? *m : schema::Measurement{};
  }

  // Lists what is still stored for one sequence. An empty result also follows a failed read, but
  // that case has already failed the test through the expectation.
  std::vector<schema::ChunkAbstract> Chunks(const Uuid& m, const Uuid& s) {
    auto list = db_->Chunk(m)->List(ctx_, s);
    EXPECT_TRUE(list) << list.error().Message();
    return list ? *list : std::vector<schema::ChunkAbstract>{};
  }

  std::unique_ptr<Executor> NewExec(bool data_only = false, std::shared_ptr<BaseTimeDedup> dedup = nullptr,
                                    std::unique_ptr<api::Backoff> backoff = ShortBackoff()) {
    // Every executor shares the fixture's store, client and emitter but owns its back-off, so a
    // test can create several in turn without one influencing the delays of the next.
    return NewExecutor(db_, client_, std::move(backoff), emitter_, data_only, std::move(dedup));
  }

  // The server already holds the measurement (as after an earlier run).
  void PutOnServer(const Uuid& m, std::string name = "", std::string description = "") {
    // Writes straight into the fake server's state without an HTTP request, so it does not disturb
    // the request counts. The empty default name and description leave the server with nothing
    // that would make a replacement unnecessary.
    server_.Api().PutMeasurement(test::FakeMeasurement{.project_uuid = kProject.String(),
                                                       .uuid = m.String(),
                                                       .edge_uuid = kEdge.String(),
                                                       .name = std::move(name),
                                                       .description = std::move(description)});
  }

  // Used both to inject faults and to look up requests. These lookups take patterns that must
  // match the whole path: a query for this path does not count requests to its /basetimes or /end
  // children.
  std::string MeasPath(const Uuid& m) const {
    return "/api/v1/projects/" + kProject.String() + "/measurements/" + m.String();
  }

  Context ctx_ = Context::Background();
  int stores_ = 0;
  test::TempDir tmp_;
  // Members are destroyed in reverse order, so the client and the store declared further down go
  // before the server and the temporary directory they depend on.
  test::FakeCorvaneServer server_;
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  std::shared_ptr<model::Database> db_;
  std::shared_ptr<corvane::Corvane> client_;
};

// ---- the retry loop ----

TEST_F(TaskExecutorTest, ServerErrorsAreRetriedUntilSuccessAndNothingIsSentTwice) {
  // 503 and 429 must behave alike, although 429 is a 4xx status that would otherwise end the
  // operation at once.
  for (int status : {503, 429}) {
    SCOPED_TRACE(status);
    TearDown();
    emitter_->Clear();
    test::JsonStore store = Store();
    schema::Measurement m = Open(store);
    server_.ClearRequests();
    // Three faults are queued, so the fourth request is the first to reach the normal handler.
    // That gives 4 requests, 3 retry log lines and the attempt numbers -1, 0, 1, 2.
    server_.InjectFault("POST", MeasPath(m.UUID), test::Fault::Status(status), 3);

    std::vector<int64_t> attempts;
    ::testing::internal::CaptureStdout();
    // The executor is a temporary and dies at the end of this statement, before `attempts` is
    // read, so the back-off's reference into the test stays valid.
    Error err = NewExec(false, nullptr, std::make_unique<RecordingBackoff>(attempts))->CreateMeasurement(ctx_, m);
    std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(err) << err.Message();
    // At once, then a jitter, then the growing delays.
    EXPECT_THAT(attempts, ElementsAre(-1, 0, 1, 2));
    EXPECT_EQ(server_.Requests("POST", MeasPath(m.UUID)).size(), 4u);
    EXPECT_TRUE(server_.Api().Measurement(m.UUID.String()));
    // Read back from the store: the flag is recorded by the one successful answer after the three
    // failures.
    EXPECT_TRUE(Load(m.UUID).Status.IDUploaded);
    size_t retries = 0;
    // Counts occurrences of the log line. The step by one moves past the start of the last match,
    // without which the search would find the same line forever.
    for (size_t at = 0;
         (at = out.find("retrying command because server error occurred: status=" + std::to_string(status), at)) !=
         std::string::npos;
         ++at) {
      ++retries;
    }
    EXPECT_EQ(retries, 3u) << out;
    // Only the final answer was a success; the 5xx/429 replies emit nothing.
    ASSERT_EQ(emitter_->Events().size(), 1u);
    EXPECT_TRUE(emitter_->Events()[0].Connected);
  }
}

// A 400 is final: one request, no flag and no event. The fault is permanent, so a wrong retry
// would keep failing and show up as extra requests rather than being hidden by a later success.
TEST_F(TaskExecutorTest, ClientErrorsEndTheOperationAtOnce) {
  schema::Measurement m = Open(Store());
  server_.InjectFault("POST", MeasPath(m.UUID), test::Fault::Status(400), test::FakeCorvaneServer::kAlways);
  Error err = NewExec()->CreateMeasurement(ctx_, m);
  EXPECT_EQ(StatusOf(err), 400);
  EXPECT_EQ(server_.Requests("POST", MeasPath(m.UUID)).size(), 1u);
  EXPECT_FALSE(Load(m.UUID).Status.IDUploaded);
  EXPECT_TRUE(emitter_->Events().empty());
}

TEST_F(TaskExecutorTest, RefusedConnectionEmitsOneDisconnectedEventWithoutRetry) {
  // The store is opened by hand here because Open would connect the client to the fixture's live
  // server.
  test::JsonStore store = Store();
  db_ = internal::jsondb::NewDatabase(test::WriteJsonStore(NextDir(), store));
  ASSERT_FALSE(db_->Open(ctx_));
  std::string url;
  {
    // The server lives only in this block. Its URL outlives it, so the port in `url` has no
    // listener when the client connects.
    test::FakeCorvaneServer gone;
    url = gone.URL();
  }
  OpenClient(url);
  schema::Measurement m = Load(store.measurement);

  Error err = NewExec()->CreateMeasurement(ctx_, m);
  ASSERT_TRUE(err);
  // No reply means no status in the error. This separates a lost connection, which is not retried,
  // from a 5xx answer, which is.
  EXPECT_EQ(StatusOf(err), 0);
  auto events = emitter_->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].Connected);
  EXPECT_EQ(events[0].UploadSize, 0u);
  EXPECT_FALSE(Load(m.UUID).Status.IDUploaded);
}

// A server whose certificate is not trusted never answers either: one
// disconnected event, no retry, and the refusal stays recognisable.
TEST_F(TaskExecutorTest, TlsRefusalEmitsOneDisconnectedEventWithoutRetry) {
  test::JsonStore store = Store();
  db_ = internal::jsondb::NewDatabase(test::WriteJsonStore(NextDir(), store));
  ASSERT_FALSE(db_->Open(ctx_));
  // Declared before the server that uses the certificate files, so the directory is removed only
  // after the server has gone.
  test::TempDir certs;
  auto cert = test::MakeSelfSignedCertificate(certs.Path(), "server", "fake-corvane");
  test::FakeCorvaneServer tls(
      {.tls = test::FakeCorvaneServer::Tls{.certificate = cert.certificate, .private_key = cert.private_key}});
  OpenClient(tls.URL());
  schema::Measurement m = Load(store.measurement);

  Error err = NewExec()->CreateMeasurement(ctx_, m);
  // The error has passed through the executor and must still classify as a refusal, so a caller
  // can tell a rejected certificate from other connection failures.
  EXPECT_EQ(command::Classify(err), command::Failure::kRefused) << err.Message();
  auto events = emitter_->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].Connected);
  // The handshake fails before any HTTP is sent, so the server counts no request although the
  // client did connect.
  EXPECT_EQ(tls.RequestCount(), 0u);
}

// The server answers 503 for good, so without the cancellation this operation would never return.
TEST_F(TaskExecutorTest, CancelDuringBackoffReturnsTheCancellationWithoutEvent) {
  schema::Measurement m = Open(Store());
  server_.InjectFault("PUT", MeasPath(m.UUID) + "/end", test::Fault::Status(503), test::FakeCorvaneServer::kAlways);
  auto [ctx, cancel] = WithCancel(ctx_);
  // The thread waits for the first request to arrive before it cancels, so the operation is under
  // way by then. It holds its own copy of `cancel`, and the jthread joins when the test ends.
  std::jthread canceller([&, cancel = cancel] {
    server_.WaitForRequests(1, 5s);
    cancel();
  });
  auto start = Clock::now();
  // A 30 s back-off: only the cancellation can end the wait in time.
  Error err = NewExec(false, nullptr, ShortBackoff(30s))->EndMeasurement(ctx, m);
  EXPECT_TRUE(Is(err, kErrCanceled)) << err.Message();
  EXPECT_LT(Clock::now() - start, 10s);
  // A single request shows that the wait ended with the cancellation and was not followed by
  // another try.
  EXPECT_EQ(server_.Requests("PUT", MeasPath(m.UUID) + "/end").size(), 1u);
  EXPECT_TRUE(emitter_->Events().empty());
}

TEST_F(TaskExecutorTest, FinalisationListingWaitsAJitterBeforeItsFirstTry) {
  schema::Measurement m = Open(Store());
  PutOnServer(m.UUID);
  // The first try is attempt 0, which waits the back-off's jitter; the same
  // seed draws the same jitter.
  auto b = std::make_unique<api::ExponentialBackoffWithJitter>();
  b->Duration = 1s;
  b->BackoffLimit = 1s;
  b->JitterLimit = 300ms;
  b->Rand.seed(1);
  // Drawing advances the generator, so it is seeded again before the back-off is handed over.
  // Otherwise the executor would draw a different jitter and the comparison would mean nothing.
  auto first = b->Get(0);
  b->Rand.seed(1);
  auto start = Clock::now();
  auto table = NewExec(false, nullptr, std::move(b))->GetSequenceFinalizations(ctx_, m);
  ASSERT_TRUE(table) << table.error().Message();
  // Only a lower bound is checked, since a slow machine can lengthen the call but not shorten it.
  // The start is taken before the executor is built, which can only add to the measured time.
  EXPECT_GE(Clock::now() - start, first);
}

// ---- measurement steps ----

TEST_F(TaskExecutorTest, CreationSendsTheOwnBaseTimeAndRecordsIt) {
  schema::Measurement m = Open(Store());
  ASSERT_FALSE(NewExec()->CreateMeasurement(ctx_, m));

  auto reqs = server_.Requests("POST", MeasPath(m.UUID));
  ASSERT_EQ(reqs.size(), 1u);
  Json body = Json::parse(reqs[0].body);
  EXPECT_EQ(body["name"], "run 7");
  EXPECT_EQ(body["description"], "bench test");
  // The stored type EDGE_RTC goes out in lower case with priority 20, and the same text serves as
  // the base time's name. These values come from the executor's mapping of stored types, not from
  // the store file.
  EXPECT_EQ(body["basetime_type"], "edge_rtc");
  EXPECT_EQ(body["basetime_priority"], 20);
  EXPECT_EQ(body["basetime_name"], "edge_rtc");
  EXPECT_EQ(body["edge_uuid"], kEdge.String());
  EXPECT_TRUE(Load(m.UUID).Status.IDUploaded);
  ASSERT_EQ(emitter_->Events().size(), 1u);
  EXPECT_TRUE(emitter_->Events()[0].Connected);
}

TEST_F(TaskExecutorTest, CreationRepliesConflictAndNotFound) {
  // Contrasts the two replies to a creation: a conflict means an earlier run got through, so it is
  // recorded and emits a connected event, while a 404 fails the operation, marks the measurement
  // and emits nothing.
  struct Case {
    const char* name;
    int fault;  // 0: the server already holds the measurement (409)
    bool want_ok;
    bool want_recorded;
    schema::Validation want_validation;
    size_t want_events;
  };
  for (const Case& c : {Case{"conflict", 0, true, true, schema::kValidationValid, 1},
                        Case{"not found", 404, false, false, schema::kValidationTrashed, 0}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    emitter_->Clear();
    schema::Measurement m = Open(Store());
    // The conflict is produced by the fake server's own state rather than by an injected fault, so
    // its genuine 409 reply is tested.
    if (c.fault == 0) PutOnServer(m.UUID);
    if (c.fault != 0) server_.InjectFault("POST", MeasPath(m.UUID), test::Fault::Status(c.fault));

    Error err = NewExec()->CreateMeasurement(ctx_, m);
    EXPECT_EQ(!err, c.want_ok) << err.Message();
    if (!c.want_ok) {
      EXPECT_EQ(StatusOf(err), c.fault);
    }
    EXPECT_EQ(server_.Requests("POST", MeasPath(m.UUID)).size(), 1u);
    schema::Measurement stored = Load(m.UUID);
    EXPECT_EQ(stored.Status.IDUploaded, c.want_recorded);
    EXPECT_EQ(stored.Validation, c.want_validation);
    EXPECT_EQ(m.Validation, c.want_validation);  // the caller's record follows the mark
    EXPECT_EQ(emitter_->Events().size(), c.want_events);
  }
}

TEST_F(TaskExecutorTest, CreationWithoutItsOwnBaseTimeSendsNothing) {
  test::JsonStore store = Store();
  // The measurement now names a base time type that it does not have, while a base time of another
  // type exists. The executor must not fall back to that one.
  store.base_time_type = "GPS";  // only an EDGE_RTC base time exists
  schema::Measurement m = Open(store);
  Error err = NewExec()->CreateMeasurement(ctx_, m);
  // The message shortens the UUID to its first 8 characters.
  EXPECT_EQ(err.Message(), "measurement `" + m.UUID.String().substr(0, 8) + "` has no base time");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(TaskExecutorTest, BaseTimeGoesInUtcAndIsRecorded) {
  schema::Measurement m = Open(Store());
  PutOnServer(m.UUID);
  auto ex = NewExec();
  // The base time is passed by value from a record that is not refreshed, so the flag can only be
  // seen by loading the measurement again. It also means the second call below passes the same
  // unsent base time.
  ASSERT_FALSE(ex->CreateBaseTime(ctx_, m, m.BaseTimes.at(0)));
  auto reqs = server_.Requests("POST", MeasPath(m.UUID) + "/basetimes");
  ASSERT_EQ(reqs.size(), 1u);
  Json body = Json::parse(reqs[0].body);
  EXPECT_EQ(body["basetime"], "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(body["priority"], 20);
  EXPECT_EQ(body["name"], "edge_rtc");
  EXPECT_TRUE(Load(m.UUID).BaseTimes.at(0).Uploaded);

  // Sent again (the server already has it): 409 counts as success.
  ASSERT_FALSE(ex->CreateBaseTime(ctx_, m, m.BaseTimes.at(0)));
  // Outside data-only mode nothing remembers that a base time was sent, so the repeat does go out.
  // The server still ends up with one base time.
  EXPECT_EQ(server_.Requests("POST", MeasPath(m.UUID) + "/basetimes").size(), 2u);
  EXPECT_EQ(server_.Api().Measurement(m.UUID.String())->base_times.size(), 1u);
}

TEST_F(TaskExecutorTest, DataOnlyStoreRecordsNoCreationAndSendsEachBaseTimeOnce) {
  // Without a state file there is nowhere to keep upload flags, which is why the executors below
  // get `data_only` and a shared set instead.
  schema::Measurement m = Open(Store({}, /*with_state=*/false));
  auto dedup = NewBaseTimeDedup();

  // The creation is sent on every pass; the second time the server's 409
  // "already exists" counts as success.
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass gets a new executor, so only the shared set can carry the memory of the sent base
    // time from one pass to the next.
    auto ex = NewExec(true, dedup);
    ASSERT_FALSE(ex->CreateMeasurement(ctx_, m)) << pass;
    ASSERT_FALSE(ex->CreateBaseTime(ctx_, m, m.BaseTimes.at(0))) << pass;
    // Hands the client back as a stage worker would. The fixture keeps its own reference, so the
    // next pass can use the same client.
    ex->Release();
  }
  EXPECT_EQ(server_.Requests("POST", MeasPath(m.UUID)).size(), 2u);
  // One base time request for both passes, and none by a later executor
  // (a later cycle) that shares the set.
  ASSERT_FALSE(NewExec(true, dedup)->CreateBaseTime(ctx_, m, m.BaseTimes.at(0)));
  EXPECT_EQ(server_.Requests("POST", MeasPath(m.UUID) + "/basetimes").size(), 1u);

  // Nothing of that reached the store; nothing else was sent.
  schema::Measurement stored = Load(m.UUID);
  EXPECT_FALSE(stored.Status.IDUploaded);
  EXPECT_FALSE(stored.BaseTimes.at(0).Uploaded);
  // Two creations plus one base time. A base time request repeated by the second pass or by the
  // later executor would raise this above 3.
  EXPECT_EQ(server_.RequestCount(), 3u);
}

TEST_F(TaskExecutorTest, FetchDecidesWhetherNameAndDescriptionAreReplaced) {
  // The server's data alone decides whether to skip, and it needs both name and description. The
  // local data decides only whether the flag is recorded: in the second case the replacement is
  // skipped but nothing is written, because the local description is missing.
  struct Case {
    const char* name;
    std::string server_name, server_description, local_name, local_description;
    bool want_skip;      // the replacement must not be sent
    bool want_recorded;  // NameAndDescriptionUploaded written by the fetch
  };
  for (const Case& c : {
           Case{"both set on both sides", "srv", "srv desc", "run 7", "bench test", true, true},
           Case{"server holds both, local description empty", "srv", "srv desc", "run 7", "", true, false},
           Case{"server name only", "srv", "", "run 7", "bench test", false, false},
           Case{"server holds nothing", "", "", "run 7", "bench test", false, false},
       }) {
    SCOPED_TRACE(c.name);
    TearDown();
    test::JsonStore store = Store();
    store.state->name = c.local_name;
    store.state->description = c.local_description;
    schema::Measurement m = Open(store);
    PutOnServer(m.UUID, c.server_name, c.server_description);
    auto ex = NewExec();

    auto skip = ex->FetchMeasurementNameAndDescriptionWithServer(ctx_, m);
    ASSERT_TRUE(skip) << skip.error().Message();
    EXPECT_EQ(*skip, c.want_skip);
    EXPECT_EQ(Load(m.UUID).Status.NameAndDescriptionUploaded, c.want_recorded);
    // The fetch only decides. It must not send the replacement itself, whatever it finds.
    EXPECT_TRUE(server_.Requests("PUT", MeasPath(m.UUID)).empty());

    if (!*skip) {
      ASSERT_FALSE(ex->ReplaceMeasurement(ctx_, m));
      auto puts = server_.Requests("PUT", MeasPath(m.UUID));
      ASSERT_EQ(puts.size(), 1u);
      // Both cases that get here have the same local name and description, so one expected body
      // serves them. With a server that holds only a name, the local values overwrite it.
      EXPECT_EQ(Json::parse(puts[0].body), (Json{{"name", "run 7"}, {"description", "bench test"}}));
      EXPECT_TRUE(Load(m.UUID).Status.NameAndDescriptionUploaded);
      EXPECT_EQ(server_.Api().Measurement(m.UUID.String())->name, "run 7");
    }
  }
}

TEST_F(TaskExecutorTest, FetchOfAMeasurementTheServerLacksMarksItTrashed) {
  schema::Measurement m = Open(Store());
  auto skip = NewExec()->FetchMeasurementNameAndDescriptionWithServer(ctx_, m);
  ASSERT_TRUE(skip) << skip.error().Message();  // the mark was written
  // Unlike the other steps, a 404 here is not an error, and the result alone looks like a go-ahead
  // for the replacement. A caller has to look at the record's validation to notice that the
  // measurement is marked.
  EXPECT_FALSE(*skip);
  EXPECT_EQ(m.Validation, schema::kValidationTrashed);
  EXPECT_EQ(Load(m.UUID).Validation, schema::kValidationTrashed);
}

TEST_F(TaskExecutorTest, EndAndCompletionRecordTheirFlagsAnd404MarksTrashed) {
  schema::Measurement m = Open(Store());
  PutOnServer(m.UUID);
  auto ex = NewExec();
  ASSERT_FALSE(ex->EndMeasurement(ctx_, m));
  ASSERT_FALSE(ex->CompleteMeasurement(ctx_, m));
  schema::Measurement stored = Load(m.UUID);
  EXPECT_TRUE(stored.Status.EndedUploaded);
  EXPECT_TRUE(stored.Status.CompletedUploaded);
  EXPECT_TRUE(server_.Api().Measurement(m.UUID.String())->ended);
  EXPECT_TRUE(server_.Api().Measurement(m.UUID.String())->completed);

  // Removing the measurement after a successful completion makes the same command meet a 404, so
  // the count of 2 below is one success and one refusal without a retry.
  ASSERT_TRUE(server_.Api().RemoveMeasurement(m.UUID.String()));
  Error err = ex->CompleteMeasurement(ctx_, m);
  EXPECT_EQ(StatusOf(err), 404);
  EXPECT_EQ(server_.Requests("PUT", MeasPath(m.UUID) + "/complete").size(), 2u);
  EXPECT_EQ(Load(m.UUID).Validation, schema::kValidationTrashed);
  EXPECT_EQ(m.Validation, schema::kValidationTrashed);
}

TEST_F(TaskExecutorTest, ValidationRefreshOfATrashedMeasurement) {
  enum class On { kTrash, kLive, kGone };
  // One listing of the trash settles the first case. If the measurement is not listed, a second
  // request finds out whether it is live or gone, which is why the other two cases need 2
  // requests.
  struct Case {
    const char* name;
    On on;
    size_t want_requests;
    int want_status;  // 0: success
    schema::Validation want_stored;
    // Differs from the stored value when the measurement was restored: the store becomes valid,
    // but the caller's record stays trashed for the rest of the pass. Only removal changes both.
    schema::Validation want_record;
  };
  for (const Case& c : {
           Case{"still in the trash", On::kTrash, 1, 0, schema::kValidationTrashed, schema::kValidationTrashed},
           Case{"restored", On::kLive, 2, 0, schema::kValidationValid, schema::kValidationTrashed},
           Case{"gone", On::kGone, 2, 404, schema::kValidationRemoved, schema::kValidationRemoved},
       }) {
    SCOPED_TRACE(c.name);
    TearDown();
    server_.ClearRequests();
    test::JsonStore store = Store();
    store.state->validation = "TRASHED";
    schema::Measurement m = Open(store);
    if (c.on != On::kGone) PutOnServer(m.UUID);
    if (c.on == On::kTrash) server_.Api().TrashMeasurement(m.UUID.String());

    Error err = NewExec()->StoreMeasurementValidationValidOrRemoved(ctx_, m);
    EXPECT_EQ(StatusOf(err), c.want_status) << err.Message();
    // Checked separately because a status of 0 would also result from an error without a server
    // reply.
    EXPECT_EQ(!err, c.want_status == 0);
    auto reqs = server_.Requests();
    ASSERT_EQ(reqs.size(), c.want_requests);
    // The trash must be asked first and filtered by this measurement's UUID; the second request
    // follows only when the listing lacks it.
    EXPECT_EQ(reqs[0].path, "/api/v1/projects/" + kProject.String() + "/trashed_measurements");
    EXPECT_EQ(reqs[0].QueryValues("uuid"), std::vector<std::string>{m.UUID.String()});
    EXPECT_EQ(reqs[0].QueryValues("limit"), std::vector<std::string>{"0"});
    EXPECT_EQ(Load(m.UUID).Validation, c.want_stored);
    EXPECT_EQ(m.Validation, c.want_record);
  }
}

// ---- sequences ----

TEST_F(TaskExecutorTest, FinalisationsComeFromTheServersGroups) {
  schema::Measurement m = Open(Store());
  PutOnServer(m.UUID);
  Uuid final0 = Uuid::New(), open = Uuid::New();
  std::string at = R"("created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-01T00:00:00Z")";
  // Three items cover the three outcomes: an unreadable UUID is skipped with a log line, a final
  // sequence number of 0 still counts as finalised because the field is present, and expected data
  // points alone do not finalise a sequence.
  std::string body = R"({"items":[{"uuid":"not-a-uuid",)" + at + R"(},{"uuid":")" + final0.String() +
                     R"(","final_sequence_number":0,)" + at + R"(},{"uuid":")" + open.String() +
                     R"(","expected_data_points":5,)" + at + R"(}],"page":{"total_count":3}})";
  server_.InjectFault("GET", MeasPath(m.UUID) + "/sequences", test::Fault::Body(200, body));

  ::testing::internal::CaptureStdout();
  // The listing waits a jitter even before its first try, so the 1 ms base keeps that wait
  // negligible.
  auto table = NewExec(false, nullptr, ShortBackoff(1ms))->GetSequenceFinalizations(ctx_, m);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(table) << table.error().Message();
  EXPECT_EQ(*table, (SequenceFinalizations{{final0, true}, {open, false}}));
  EXPECT_THAT(out, HasSubstr("uploader task ignoring sequence with invalid UUID `not-a-uuid` for measurement `" +
                             m.UUID.String().substr(0, 8) + "`: "));
}

TEST_F(TaskExecutorTest, RegistrationsCarryTotalsOnlyWhenFinalising) {
  // The last two arguments are the expected data points and the final sequence number. The pairs
  // 0/7, 0/0 and 5/9 probe the rule that totals are left out only when both are 0.
  std::vector<test::SequenceDir> seqs{test::SequenceDir(Uuid::New(), {}, 0, 7),
                                      test::SequenceDir(Uuid::New(), {}, 0, 0),
                                      test::SequenceDir(Uuid::New(), {}, 5, 9)};
  schema::Measurement m = Open(Store(seqs));
  PutOnServer(m.UUID);
  auto ex = NewExec();
  auto path = [&](size_t i) { return MeasPath(m.UUID) + "/sequences/" + seqs[i].uuid.String(); };

  ASSERT_FALSE(ex->AsyncReplaceSequences(ctx_, m, m.Sequences, /*finalizing=*/false));
  for (size_t i = 0; i < 3; ++i) {
    // Registrations are queued together, so their arrival order is not fixed. Each is looked up by
    // its sequence's path instead of by position.
    auto reqs = server_.Requests("PUT", path(i));
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(Json::parse(reqs[0].body), Json::object());
  }

  server_.ClearRequests();
  ASSERT_FALSE(ex->AsyncReplaceSequences(ctx_, m, m.Sequences, /*finalizing=*/true));
  // For 0/7 the zero is sent along with the 7, while 0/0 gives an empty object even when
  // finalising, the same body as a plain registration.
  std::vector<Json> want{Json{{"expected_data_points", 0}, {"final_sequence_number", 7}}, Json::object(),
                         Json{{"expected_data_points", 5}, {"final_sequence_number", 9}}};
  for (size_t i = 0; i < 3; ++i) {
    auto reqs = server_.Requests("PUT", path(i));
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(Json::parse(reqs[0].body), want[i]) << i;
  }

  server_.ClearRequests();
  // An empty list is a success that sends nothing.
  EXPECT_FALSE(ex->AsyncReplaceSequences(ctx_, m, {}, true));
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(TaskExecutorTest, FailedRegistrationsAreSentOnceAndCounted) {
  std::vector<test::SequenceDir> seqs;
  for (int i = 0; i < 5; ++i) seqs.emplace_back();
  schema::Measurement m = Open(Store(seqs));
  PutOnServer(m.UUID);
  // Each fault is used up by one request, so a wrongly retried registration would succeed and the
  // failure would vanish from the count. Two of the five sequences fail.
  for (size_t i : {1, 3}) {
    server_.InjectFault("PUT", MeasPath(m.UUID) + "/sequences/" + seqs[i].uuid.String(), test::Fault::Status(503));
  }
  Error err = NewExec()->AsyncReplaceSequences(ctx_, m, m.Sequences, false);
  EXPECT_THAT(err.Message(), ::testing::StartsWith("sequence sync errors (2/5 failed): PUT /v1/projects/"));
  // The summary wraps an underlying error, so the server's status can still be found behind the
  // text.
  EXPECT_EQ(StatusOf(err), 503);
  EXPECT_EQ(server_.Requests("PUT", MeasPath(m.UUID) + "/sequences/.*").size(), 5u);  // no retry
  // A 503 says nothing about the measurement itself, so it leaves no mark, in contrast to the 404s
  // below.
  EXPECT_EQ(Load(m.UUID).Validation, schema::kValidationValid);

  // A measurement the server lacks: every registration gets 404 and marks it.
  ASSERT_TRUE(server_.Api().RemoveMeasurement(m.UUID.String()));
  err = NewExec()->AsyncReplaceSequences(ctx_, m, m.Sequences, false);
  EXPECT_THAT(err.Message(), ::testing::StartsWith("sequence sync errors (5/5 failed): "));
  EXPECT_EQ(Load(m.UUID).Validation, schema::kValidationTrashed);
  // The caller's record is marked too, not just the store, although the failures came from several
  // commands at once.
  EXPECT_EQ(m.Validation, schema::kValidationTrashed);
}

// ---- chunk batches ----

std::vector<uint64_t> IdsOf(const std::vector<schema::ChunkAbstract>& chunks) {
  // Keeps the order of the listing, so comparisons with a literal list also check the order in
  // which the store returns the chunks.
  std::vector<uint64_t> ids;
  for (const auto& c : chunks) ids.push_back(c.ID);
  return ids;
}

TEST_F(TaskExecutorTest, StreamIsOneGzipMemberOfLengthPrefixedBlobs) {
  std::string three = Blob(128);  // 08 80 01
  ASSERT_EQ(three.size(), 3u);
  Uuid seq = Uuid::New();
  // One blob of 3 bytes and one empty blob: the empty one must still produce a length prefix and
  // not be dropped.
  schema::Measurement m = Open(Store({test::SequenceDir(seq, {{1, three}, {2, ""}})}));
  auto ex = NewExec();

  auto p = ex->PrepareBatch(ctx_, m, m.Sequences.at(0), {1, 2});
  ASSERT_TRUE(p) << p.error().Message();
  // Each blob is preceded by a 4-byte length, so the raw size is 4 + 3 + 4 + 0 = 11. The prefixes
  // count as raw bytes.
  EXPECT_EQ(p->Stats.RawBytes, 11);
  const auto& gz = *std::get<StreamBody>(p->Body);
  EXPECT_EQ(p->Stats.EncodedBytes, static_cast<int64_t>(gz.size()));
  // Header: gzip magic, deflate, no flags (no name or comment), no
  // modification time, "fastest" extra flag.
  ASSERT_GE(gz.size(), 10u);
  // The explicit length of 9 is needed because the literal contains zero bytes and would otherwise
  // end at the first one. The tenth header byte names the operating system and is left out of the
  // comparison.
  EXPECT_EQ(gz.substr(0, 9), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x04", 9));
  auto content = test::GunzipSingleMember(gz);
  ASSERT_TRUE(content) << content.error();
  // The length is big-endian: 00 00 00 03, then 08 80 01, then 00 00 00 00 for the empty blob.
  EXPECT_EQ(*content, std::string("\0\0\0\x03", 4) + three + std::string(4, '\0'));

  // No chunks: one member with empty content.
  auto empty = ex->PrepareBatch(ctx_, m, m.Sequences.at(0), {});
  ASSERT_TRUE(empty);
  auto none = test::GunzipSingleMember(*std::get<StreamBody>(empty->Body));
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, "");

  // A chunk the store lacks fails the preparation.
  EXPECT_FALSE(ex->PrepareBatch(ctx_, m, m.Sequences.at(0), {1, 99}));
}

TEST_F(TaskExecutorTest, UploadedBatchesReachTheServerOnceAndLeaveTheStore) {
  // Both upload forms have to give the same visible result: a retry with identical bytes, one
  // delivery, deletion of the uploaded chunks and one event.
  enum class Form { kStream, kLegacy };
  for (Form form : {Form::kStream, Form::kLegacy}) {
    SCOPED_TRACE(form == Form::kStream ? "stream" : "legacy");
    TearDown();
    emitter_->Clear();
    Uuid seq = Uuid::New();
    std::vector<test::ChunkFile> files{{1, Blob(1)}, {2, Blob(2)}, {3, Blob(3)}, {4, Blob(4)}};
    schema::Measurement m = Open(Store({test::SequenceDir(seq, files)}));
    PutOnServer(m.UUID);
    // Neither path names the measurement. In the stream form the headers checked below identify it
    // and the sequence.
    std::string path = "/api/v1/projects/" + kProject.String() + "/measurements/" +
                       (form == Form::kStream ? "stream_upload" : "sequences/chunks");
    // The first answer is a 503: the batch goes again, once.
    server_.InjectFault("POST", path, test::Fault::Status(503));
    auto ex = NewExec();
    // Chunk 4 is stored but not part of the batch, so it shows that the deletion is limited to the
    // given ids.
    std::vector<uint64_t> ids{1, 2, 3};

    auto p = form == Form::kStream ? ex->PrepareBatch(ctx_, m, m.Sequences.at(0), ids)
                                   : ex->PrepareProtoChunks(ctx_, m, m.Sequences.at(0), ids);
    ASSERT_TRUE(p) << p.error().Message();
    UploadOutcome up = ex->UploadPrepared(ctx_, m, m.Sequences.at(0), ids, p->Body);
    ASSERT_FALSE(up.Err) << up.Err.Message();

    auto reqs = server_.Requests("POST", path);
    ASSERT_EQ(reqs.size(), 2u);
    // The retry has to send the very same body, so the prepared batch must survive the first
    // failed try, also in the legacy form.
    EXPECT_EQ(reqs[0].body, reqs[1].body);
    EXPECT_THAT(server_.Api().ReceivedChunks(m.UUID.String(), seq.String()),
                ElementsAre(files[0].blob, files[1].blob, files[2].blob));
    if (form == Form::kStream) {
      EXPECT_EQ(reqs[1].Header("Content-Type"), "application/vnd.corvane.pbstream-gz");
      EXPECT_EQ(reqs[1].Header("X-Meas-UUID"), m.UUID.String());
      EXPECT_EQ(reqs[1].Header("X-Sequence-UUID"), seq.String());
      EXPECT_EQ(reqs[1].Header("X-Meas-Completed"), "false");
    }
    // The deletion is already visible when the upload returns, so the next listing cannot offer
    // the batch again.
    EXPECT_EQ(IdsOf(Chunks(m.UUID, seq)), std::vector<uint64_t>{4});
    EXPECT_GT(up.Stats.HTTP, Duration::zero());
    auto events = emitter_->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].Connected);
    // The size is that of the accepted request only. The bytes of the try that got the 503 are not
    // added.
    EXPECT_EQ(events[0].UploadSize, reqs[1].body.size());
  }
}

TEST_F(TaskExecutorTest, RefusedBatchesKeepTheirChunksAndFail) {
  enum class Form { kStream, kLegacy };
  // In every case the chunks stay and the batch fails; only the mark differs. A 409 is a plain
  // failure in the stream form, whereas the legacy form takes it as delivered and is tested
  // separately.
  struct Case {
    const char* name;
    Form form;
    int status;
    schema::Validation want;
  };
  for (const Case& c : {
           Case{"stream 400", Form::kStream, 400, schema::kValidationBroken},
           Case{"stream 404", Form::kStream, 404, schema::kValidationTrashed},
           Case{"stream 409", Form::kStream, 409, schema::kValidationValid},
           Case{"legacy 400", Form::kLegacy, 400, schema::kValidationBroken},
           Case{"legacy 404", Form::kLegacy, 404, schema::kValidationTrashed},
       }) {
    SCOPED_TRACE(c.name);
    TearDown();
    emitter_->Clear();
    server_.ClearRequests();
    Uuid seq = Uuid::New();
    schema::Measurement m = Open(Store({test::SequenceDir(seq, {{1, Blob(1)}, {2, Blob(2)}})}));
    PutOnServer(m.UUID);
    // One pattern covers both upload paths, so the cases differ only in form and status.
    server_.InjectFault("POST", ".*/measurements/(stream_upload|sequences/chunks)", test::Fault::Status(c.status));
    auto ex = NewExec();
    std::vector<uint64_t> ids{1, 2};

    auto p = c.form == Form::kStream ? ex->PrepareBatch(ctx_, m, m.Sequences.at(0), ids)
                                     : ex->PrepareProtoChunks(ctx_, m, m.Sequences.at(0), ids);
    ASSERT_TRUE(p);
    UploadOutcome up = ex->UploadPrepared(ctx_, m, m.Sequences.at(0), ids, p->Body);
    EXPECT_EQ(StatusOf(up.Err), c.status) << up.Err.Message();
    // These statuses are final: the batch is sent once and not retried.
    EXPECT_EQ(server_.RequestCount(), 1u);
    EXPECT_EQ(IdsOf(Chunks(m.UUID, seq)), ids);
    EXPECT_EQ(Load(m.UUID).Validation, c.want);
    // The record must agree with the store, so that the caller sees the mark without reading the
    // measurement again.
    EXPECT_EQ(m.Validation, c.want);
    EXPECT_TRUE(emitter_->Events().empty());
  }
}

TEST_F(TaskExecutorTest, LegacyConflictCountsAsDeliveredAndUndecodableBlobsAreRefused) {
  Uuid seq = Uuid::New();
  // Every byte of the second blob has its continuation bit set, so the varint never ends and the
  // message cannot be parsed.
  schema::Measurement m = Open(Store({test::SequenceDir(seq, {{1, Blob(1)}, {2, "\xff\xff\xff"}})}));
  PutOnServer(m.UUID);
  auto ex = NewExec();

  // The server already holds the chunk: 409, and the chunk leaves the store.
  server_.InjectFault("POST", ".*/sequences/chunks", test::Fault::Status(409));
  auto p = ex->PrepareProtoChunks(ctx_, m, m.Sequences.at(0), {1});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Stats.RawBytes, static_cast<int64_t>(Blob(1).size()));
  // The legacy form does not compress, so both sizes are the blob's own length, without the 4-byte
  // prefixes of the stream form.
  EXPECT_EQ(p->Stats.EncodedBytes, p->Stats.RawBytes);
  UploadOutcome up = ex->UploadProtoChunks(ctx_, m, m.Sequences.at(0), {1}, std::get<ProtoChunksBody>(p->Body));
  EXPECT_FALSE(up.Err) << up.Err.Message();
  // The confirmed chunk is gone, while the undecodable one remains for the next step.
  EXPECT_EQ(IdsOf(Chunks(m.UUID, seq)), std::vector<uint64_t>{2});

  auto bad = ex->PrepareProtoChunks(ctx_, m, m.Sequences.at(0), {2});
  EXPECT_FALSE(bad);
  // The count still stands at the one conflict reply, since the bad blob is caught while preparing
  // and before anything is sent.
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(TaskExecutorTest, ConfirmedBatchLeavesTheStoreEvenWhenTheRunIsCancelled) {
  Uuid seq = Uuid::New();
  schema::Measurement m = Open(Store({test::SequenceDir(seq, {{1, Blob(1)}})}));
  PutOnServer(m.UUID);
  // The delay keeps the reply back for 300 ms, which leaves room to cancel after the request has
  // arrived and before it is answered.
  server_.InjectFault("POST", ".*/stream_upload", test::Fault::Delay(300ms));
  auto ex = NewExec();
  auto [ctx, cancel] = WithCancel(ctx_);
  // Prepared under the same context while it is still live, since the cancellation is meant to hit
  // the upload alone.
  auto p = ex->PrepareBatch(ctx, m, m.Sequences.at(0), {1});
  ASSERT_TRUE(p);
  std::jthread canceller([&, cancel = cancel] {
    // Cancel while the server is still holding the request.
    server_.WaitFor([&] { return server_.RequestCount() == 1; }, 5s);
    cancel();
  });
  UploadOutcome up = ex->UploadPrecompressedBatch(ctx, m, m.Sequences.at(0), {1}, std::get<StreamBody>(p->Body));
  // The server's answer wins over the cancellation: a batch it has taken is reported as uploaded.
  EXPECT_FALSE(up.Err) << up.Err.Message();
  // Confirms that the context really was cancelled. Without this check the test could pass without
  // having exercised the late store write.
  EXPECT_TRUE(ctx.Done());
  EXPECT_EQ(server_.Api().ReceivedChunks(m.UUID.String(), seq.String()).size(), 1u);
  // If the deletion had stopped with the context, the chunk would remain here and be sent a second
  // time after a resume.
  EXPECT_TRUE(Chunks(m.UUID, seq).empty());
}

}  // namespace
}  // namespace vantrel::task

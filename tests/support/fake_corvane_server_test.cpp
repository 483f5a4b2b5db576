/*
 * Drives the fake server over real connections with an HTTP client and compares the replies with
 * what the server recorded and stored. Small helpers build protobuf, framed and gzip bodies by
 * hand, so the server's decoding is tested against bytes that do not come from its own code. Tests
 * with the fixture get a fresh server with default options; those for counting, tokens, stopping
 * and TLS set up their own. The last test starts the server program as another process and reads
 * its output.
 */
#include "tests/support/fake_corvane_server.h"

#include <signal.h>
#include <zlib.h>

#include <future>
#include <regex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/support/certificate.h"
#include "tests/support/chunk_upload_body.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::ElementsAre;

// The lower case matters: RefusesMalformedRequests expects 400 for a measurement UUID in upper
// case. kSeq also serves as the edge UUID and as the UUID of a measurement that does not exist.
constexpr const char* kProject = "0b6f0e1c-2d3a-4b5c-8d9e-0f1a2b3c4d5e";
constexpr const char* kMeas = "5a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d";
constexpr const char* kSeq = "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a";
constexpr const char* kJson = "application/json";

std::string MeasPath(const std::string& suffix = "") {
  return std::string("/api/v1/projects/") + kProject + "/measurements/" + kMeas + suffix;
}
std::string ProjectPath(const std::string& suffix) { return std::string("/api/v1/projects/") + kProject + suffix; }

// The default base time is the instant 2024-05-06T00:00:00.5Z written with an offset of nine
// hours; the lifecycle test relies on both spellings.
std::string CreateBody(const std::string& basetime = "2024-05-06T09:00:00.5+09:00") {
  return json{{"basetime", basetime},           {"basetime_type", "edge_rtc"}, {"basetime_priority", 20},
              {"basetime_name", "edge_rtc"},    {"edge_uuid", kSeq},           {"protected", false},
              {"name", "run 1"}}
      .dump();
}

// A length-delimited protobuf field: tag byte, length byte, value. Field('\x12', "ab") gives 12 02
// 61 62. The length has one byte, so a value may have at most 127 bytes.
std::string Field(char key, const std::string& value) {
  return std::string{key, static_cast<char>(value.size())} + value;
}

// A serialised chunk: its sequence_number and, with a name, one group of
// data points under a data identifier of that name.
std::string Chunk(uint8_t sequence_number, const std::string& name = "") {
  // Field 1 as a varint in one byte, so sequence_number must stay below 128.
  std::string blob = {'\x08', static_cast<char>(sequence_number)};
  // Three nested messages around the name. For "abc" they take 5, 7 and 9 bytes from the inside
  // out, so Chunk(1, "abc") has 11 bytes.
  if (!name.empty()) blob += Field('\x12', Field('\x0A', Field('\x0A', name)));
  return blob;
}

// The batch of the older upload: field 1 is the measurement, field 2 the sequence, and field 3 is
// repeated once for each chunk.
std::string StoreDataChunks(const std::vector<std::string>& chunks, const std::string& meas = kMeas) {
  std::string body = Field('\x0A', meas) + Field('\x12', kSeq);
  for (const auto& c : chunks) body += Field('\x1A', c);
  return body;
}

std::string Gzip(const std::string& content) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  deflateInit2(&zs, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The buffer holds the worst case, so a single deflate call with Z_FINISH completes the stream;
  // the string is cut to the real size afterwards.
  std::string out(deflateBound(&zs, content.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  zs.avail_in = static_cast<uInt>(content.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Puts a 4-byte big-endian length before each blob: "abc" becomes 00 00 00 03 61 62 63, and an
// empty blob becomes four zero bytes.
std::string Frames(const std::vector<std::string>& blobs) {
  std::string out;
  for (const auto& b : blobs) {
    uint32_t n = static_cast<uint32_t>(b.size());
    out += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    out += b;
  }
  return out;
}

httplib::Headers StreamHeaders(const std::string& meas = kMeas) {
  return {{"X-Meas-UUID", meas}, {"X-Sequence-UUID", kSeq}, {"X-Meas-Completed", "false"}};
}

class FakeCorvaneServerTest : public ::testing::Test {
 protected:
  // Makes a new client each time, so two calls never share a connection.
  httplib::Client Client() {
    httplib::Client c("127.0.0.1", server_.Port());
    c.set_read_timeout(10, 0);
    c.set_connection_timeout(5, 0);
    return c;
  }
  // -1 stands for no reply at all, so a failed request shows up as a mismatch instead of reading
  // an empty result.
  int Status(const httplib::Result& r) { return r ? r->status : -1; }

  // googletest builds the fixture anew for each test, so no data, faults or log entries pass from
  // one test to the next.
  FakeCorvaneServer server_;
};

// Follows one measurement from creation to completion. The steps build on each other: base times,
// sequences and chunks need the measurement created first.
TEST_F(FakeCorvaneServerTest, AnswersTheMeasurementLifecycle) {
  auto c = Client();
  auto version = c.Get("/api/v1/version");
  ASSERT_EQ(Status(version), 200);
  EXPECT_EQ(json::parse(version->body)["version"], "2.9.0");
  auto me = c.Get("/api/auth/users/me");
  ASSERT_EQ(Status(me), 200);
  EXPECT_EQ(json::parse(me->body)["name"], "fake-user");

  auto created = c.Post(MeasPath(), CreateBody(), kJson);
  ASSERT_EQ(Status(created), 201) << created->body;
  EXPECT_EQ(json::parse(created->body)["uuid"], kMeas);
  EXPECT_EQ(Status(c.Post(MeasPath(), CreateBody(), kJson)), 409);

  EXPECT_EQ(Status(c.Put(MeasPath(), R"({"description":"d"})", kJson)), 204);
  auto got = c.Get(MeasPath());
  ASSERT_EQ(Status(got), 200);
  EXPECT_EQ(json::parse(got->body)["name"], "run 1");
  EXPECT_EQ(json::parse(got->body)["description"], "d");
  EXPECT_EQ(json::parse(got->body)["basetime"], "2024-05-06T09:00:00.5+09:00");

  std::string gps = R"({"basetime":"2024-05-06T00:00:01Z","priority":40,"name":"gps","elapsed_time":0})";
  auto bt = c.Post(MeasPath("/basetimes"), gps, kJson);
  ASSERT_EQ(Status(bt), 201);
  // The request names no type; the reply is expected to supply it.
  EXPECT_EQ(json::parse(bt->body)["type"], "gps");
  EXPECT_EQ(Status(c.Post(MeasPath("/basetimes"), gps, kJson)), 409);
  // The creation's own base time counts as created.
  std::string edge = R"({"basetime":"2024-05-06T00:00:00.5Z","priority":20,"name":"edge_rtc","elapsed_time":0})";
  EXPECT_EQ(Status(c.Post(MeasPath("/basetimes"), edge, kJson)), 409);

  EXPECT_EQ(Status(c.Put(MeasPath(std::string("/sequences/") + kSeq), "{}", kJson)), 200);
  auto listed = c.Get(MeasPath("/sequences"));
  ASSERT_EQ(Status(listed), 200);
  // The member is absent, not null or 0, until the second PUT sets it.
  EXPECT_FALSE(json::parse(listed->body)["items"][0].contains("final_sequence_number"));
  EXPECT_EQ(Status(c.Put(MeasPath(std::string("/sequences/") + kSeq),
                         R"({"expected_data_points":0,"final_sequence_number":7})", kJson)),
            200);
  listed = c.Get(MeasPath("/sequences"));
  EXPECT_EQ(json::parse(listed->body)["items"][0]["final_sequence_number"], 7);
  EXPECT_EQ(json::parse(listed->body)["page"]["total_count"], 1);

  // The second frame is empty. It still counts as a chunk, as the list of received chunks below
  // shows.
  auto stream = c.Post(ProjectPath("/measurements/stream_upload"), StreamHeaders(),
                       Gzip(Frames({Chunk(1, "abc"), ""})), "application/vnd.corvane.pbstream-gz");
  EXPECT_EQ(Status(stream), 202);
  auto legacy = c.Post(ProjectPath("/measurements/sequences/chunks"), StoreDataChunks({Chunk(2), Chunk(3)}),
                       "application/vnd.zemt.v2.protobuf");
  EXPECT_EQ(Status(legacy), 201);
  // Chunk 3 is on the server already; chunk 4 is new and taken.
  legacy = c.Post(ProjectPath("/measurements/sequences/chunks"), StoreDataChunks({Chunk(3), Chunk(4)}),
                  "application/vnd.zemt.v2.protobuf");
  EXPECT_EQ(Status(legacy), 409);
  // The 409 did not reject the whole batch: chunk 4 was stored, and chunk 3 is there only once.
  EXPECT_THAT(server_.Api().ReceivedChunks(kMeas, kSeq), ElementsAre(Chunk(1, "abc"), "", Chunk(2), Chunk(3), Chunk(4)));

  auto ended = c.Put(MeasPath("/end"), "", "");
  ASSERT_EQ(Status(ended), 200);
  EXPECT_TRUE(json::parse(ended->body).contains("status"));
  auto completed = c.Put(MeasPath("/complete"), "", "");
  ASSERT_EQ(Status(completed), 200);
  EXPECT_EQ(json::parse(completed->body)["completed"], true);

  auto m = server_.Api().Measurement(kMeas);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->ended);
  EXPECT_TRUE(m->completed);
  EXPECT_EQ(m->project_uuid, kProject);
  // The creation's edge_rtc and the gps one; the two attempts answered with 409 added nothing.
  EXPECT_EQ(m->base_times.size(), 2u);
  EXPECT_EQ(m->Sequence(kSeq)->final_sequence_number, 7);
  EXPECT_EQ(m->Sequence(kSeq)->registrations, 2);
}

// Trashing hides a measurement from the normal operations but lists it among the trashed ones;
// removing it takes it out of that list as well.
TEST_F(FakeCorvaneServerTest, TrashedAndRemovedMeasurements) {
  auto c = Client();
  ASSERT_EQ(Status(c.Post(MeasPath(), CreateBody(), kJson)), 201);
  std::string trashed = ProjectPath("/trashed_measurements?limit=0&uuid=") + kMeas;
  // The measurement exists but is not trashed yet, so the list is empty.
  EXPECT_EQ(json::parse(c.Get(trashed)->body)["items"].size(), 0u);

  ASSERT_TRUE(server_.Api().TrashMeasurement(kMeas));
  auto listed = c.Get(trashed);
  ASSERT_EQ(Status(listed), 200);
  EXPECT_EQ(json::parse(listed->body)["items"][0]["uuid"], kMeas);
  EXPECT_EQ(json::parse(listed->body)["total_count"], 1);
  // The uuid parameter filters: another UUID finds nothing although one measurement is trashed.
  EXPECT_EQ(json::parse(c.Get(ProjectPath("/trashed_measurements?limit=0&uuid=") + kSeq)->body)["items"].size(), 0u);
  // Every operation on a trashed measurement answers 404, its creation too.
  EXPECT_EQ(Status(c.Get(MeasPath())), 404);
  EXPECT_EQ(Status(c.Put(MeasPath("/end"), "", "")), 404);
  EXPECT_EQ(Status(c.Post(MeasPath(), CreateBody(), kJson)), 404);
  EXPECT_EQ(Status(c.Post(ProjectPath("/measurements/sequences/chunks"), StoreDataChunks({Chunk(1)}),
                          "application/vnd.zemt.v2.protobuf")),
            404);

  ASSERT_TRUE(server_.Api().RemoveMeasurement(kMeas));
  // Removed from the trash list, while the normal path still answers 404 as before.
  EXPECT_EQ(json::parse(c.Get(trashed)->body)["items"].size(), 0u);
  EXPECT_EQ(Status(c.Get(MeasPath())), 404);
}

TEST_F(FakeCorvaneServerTest, RefusesMalformedRequests) {
  auto c = Client();
  ASSERT_EQ(Status(c.Post(MeasPath(), CreateBody(), kJson)), 201);
  std::string stream_type = "application/vnd.corvane.pbstream-gz";
  // One bad request and the status it must get. The cut-off frame keeps 5 of 6 bytes: its length
  // says 2 and one byte follows. "\x08" is a field tag without a value, and "\x0A\x30" announces
  // 48 bytes where none follow.
  struct Case {
    std::string name, method, path, body, content_type;
    httplib::Headers headers;
    int want;
  } cases[] = {
      {"no content type", "POST", MeasPath("/basetimes"), "{}", "text/plain", {}, 415},
      {"null body", "PUT", MeasPath(), "null\n", kJson, {}, 400},
      {"unknown member", "PUT", MeasPath(), R"({"title":"x"})", kJson, {}, 400},
      {"wrong kind", "PUT", MeasPath(), R"({"name":5})", kJson, {}, 400},
      {"missing required", "POST", MeasPath("/basetimes"), R"({"basetime":"2024-01-01T00:00:00Z"})", kJson, {}, 400},
      {"fraction for integer", "PUT", MeasPath(std::string("/sequences/") + kSeq), R"({"final_sequence_number":1.5})",
       kJson, {}, 400},
      {"bad time", "POST", MeasPath("/basetimes"),
       R"({"basetime":"2024-01-01 00:00:00","priority":20,"name":"n","elapsed_time":0})", kJson, {}, 400},
      {"bad base-time type", "PUT", MeasPath(), R"({"basetime_type":"Volatile"})", kJson, {}, 400},
      {"upper-case UUID", "GET", "/api/v1/projects/" + std::string(kProject) + "/measurements/5A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D", "", "", {}, 400},
      {"unknown route", "GET", "/api/v1/nothing", "", "", {}, 404},
      {"wrong method", "DELETE", MeasPath("/end"), "", "", {}, 405},
      {"two gzip members", "POST", ProjectPath("/measurements/stream_upload"),
       Gzip(Frames({Chunk(1)})) + Gzip(Frames({Chunk(2)})), stream_type, StreamHeaders(), 400},
      {"cut-off frame", "POST", ProjectPath("/measurements/stream_upload"), Gzip(Frames({Chunk(1)}).substr(0, 5)),
       stream_type, StreamHeaders(), 400},
      {"frame not a chunk", "POST", ProjectPath("/measurements/stream_upload"), Gzip(Frames({"\x08"})), stream_type,
       StreamHeaders(), 400},
      {"not gzip", "POST", ProjectPath("/measurements/stream_upload"), Frames({Chunk(1)}), stream_type,
       StreamHeaders(), 400},
      {"no sequence header", "POST", ProjectPath("/measurements/stream_upload"), Gzip(""), stream_type,
       {{"X-Meas-UUID", kMeas}}, 400},
      {"unknown measurement", "POST", ProjectPath("/measurements/stream_upload"), Gzip(""), stream_type,
       StreamHeaders(kSeq), 404},
      {"malformed protobuf", "POST", ProjectPath("/measurements/sequences/chunks"), "\x0A\x30", "application/vnd.zemt.v2.protobuf",
       {}, 400},
  };
  // The request is put together by hand because the cases differ in method. An empty content_type
  // sends no such header.
  for (const auto& tc : cases) {
    httplib::Request req;
    req.method = tc.method;
    req.path = tc.path;
    req.headers = tc.headers;
    req.body = tc.body;
    if (!tc.content_type.empty()) req.set_header("Content-Type", tc.content_type);
    auto r = c.send(req);
    EXPECT_EQ(Status(r), tc.want) << tc.name << ": " << (r ? r->body : "no reply");
  }
  // No refused upload left anything behind, not even the one whose first gzip member was valid.
  EXPECT_TRUE(server_.Api().ReceivedChunks(kMeas, kSeq).empty());
  // An empty stream is a valid batch of no chunks.
  EXPECT_EQ(Status(c.Post(ProjectPath("/measurements/stream_upload"), StreamHeaders(), Gzip(""), stream_type)), 202);
}

TEST_F(FakeCorvaneServerTest, RecordsEveryRequestAndItsConnection) {
  httplib::Client c(server_.URL());
  // Makes the first two requests share a connection, which the connection numbers below depend on.
  c.set_keep_alive(true);
  // The repeated name checks that both values are kept in order, and the mixed case that names are
  // stored as sent.
  httplib::Headers headers = {{"X-Corvane-Token", "first"}, {"X-Corvane-Token", "second"}, {"x-MiXeD-case", "v"}};
  ASSERT_TRUE(c.Get("/api/v1/projects/" + std::string(kProject) + "/trashed_measurements?limit=0&uuid=a%2Fb&uuid=c",
                    headers));
  ASSERT_TRUE(c.Post(MeasPath(), CreateBody(), kJson));
  // A second client has to open a connection of its own.
  httplib::Client other(server_.URL());
  ASSERT_TRUE(other.Get("/api/v1/projects/x%2Fy/measurements"));

  auto log = server_.Requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].id, 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].query, "limit=0&uuid=a%2Fb&uuid=c");
  EXPECT_THAT(log[0].QueryNames(), ElementsAre("limit", "uuid", "uuid"));
  // The query is logged as sent, while QueryValues decodes it: a%2Fb comes back as a/b.
  EXPECT_THAT(log[0].QueryValues("uuid"), ElementsAre("a/b", "c"));
  EXPECT_THAT(log[0].HeaderValues("x-corvane-token"), ElementsAre("first", "second"));
  EXPECT_TRUE(std::any_of(log[0].headers.begin(), log[0].headers.end(),
                          [](const auto& h) { return h.first == "x-MiXeD-case"; }));
  // Record takes out the entries that the HTTP library adds, leaving what the client sent.
  EXPECT_FALSE(log[0].Header("REMOTE_ADDR"));
  EXPECT_EQ(log[0].status, 400);  // the uuid values are not UUIDs
  EXPECT_EQ(log[1].body, CreateBody());
  EXPECT_EQ(log[1].status, 201);
  // The path keeps %2F; decoded, it would have one segment more.
  EXPECT_EQ(log[2].path, "/api/v1/projects/x%2Fy/measurements");
  EXPECT_EQ(log[0].connection, log[1].connection);
  EXPECT_NE(log[1].connection, log[2].connection);
  // The connection of the warm-up request is not among them.
  EXPECT_EQ(server_.ConnectionCount(), 2u);
  // Only the creation is a POST; the empty method below matches GET and POST alike.
  EXPECT_EQ(server_.Requests("POST", ".*/measurements/.*").size(), 1u);
  EXPECT_EQ(server_.Requests("", "/api/v1/projects/.*").size(), 3u);
}

// Counting mode: bodies are still checked (after the reply), chunks are
// counted, nothing is kept.
TEST(FakeCorvaneServerCountingTest, ChecksAndCountsButKeepsNothing) {
  // on_request runs on the server's connection threads, so seen needs a lock. Both are declared
  // before the server and so outlive it and its last callback.
  std::mutex mu;
  std::vector<RecordedRequest> seen;  // guarded by mu
  FakeCorvaneServer::Options options;
  options.counting = true;
  options.on_request = [&](const RecordedRequest& r) {
    std::lock_guard lock(mu);
    seen.push_back(r);
  };
  FakeCorvaneServer server(options);
  httplib::Client c("127.0.0.1", server.Port());
  c.set_read_timeout(10, 0);
  ASSERT_EQ(c.Post(MeasPath(), CreateBody(), kJson)->status, 201);
  const std::string good = Gzip(Frames({Chunk(1, "abc"), Chunk(2)}));
  // The gzip and the frame are valid, but the content is not a chunk, so only the deferred check
  // can refuse it.
  const std::string bad = Gzip(Frames({"\x08"}));
  EXPECT_EQ(c.Post(ProjectPath("/measurements/stream_upload"), StreamHeaders(), good,
                   "application/vnd.corvane.pbstream-gz")
                ->status,
            202);
  // Still 202, because the reply goes out before the body is checked.
  EXPECT_EQ(c.Post(ProjectPath("/measurements/stream_upload"), StreamHeaders(), bad,
                   "application/vnd.corvane.pbstream-gz")
                ->status,
            202);
  // The checks run beside the requests; reading the totals before they finish could give smaller
  // numbers.
  server.Api().FinishChecks();
  EXPECT_EQ(server.Api().RefusedBodies(), 1u);
  EXPECT_FALSE(server.Api().FirstRefusal().empty());
  auto m = server.Api().Measurement(kMeas);
  ASSERT_TRUE(m);
  const FakeSequence* s = m->Sequence(kSeq);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->chunk_count, 2);
  // 11 bytes for the named chunk and 2 for the other, 13 in all: the frame lengths are not
  // counted, nor is the refused body.
  EXPECT_EQ(s->chunk_bytes, static_cast<int64_t>(Chunk(1, "abc").size() + Chunk(2).size()));
  EXPECT_TRUE(s->chunks.empty());
  EXPECT_TRUE(server.Requests().empty());
  // Counts bodies as they arrived, so still compressed and with the refused one.
  EXPECT_EQ(server.BodyBytes(), CreateBody().size() + good.size() + bad.size());
  std::lock_guard lock(mu);
  ASSERT_EQ(seen.size(), 3u);
  for (const RecordedRequest& r : seen) {
    EXPECT_TRUE(r.body.empty());
    // A default time point would mean that the connection's thread had not passed its acceptance
    // time on.
    EXPECT_LT(std::chrono::steady_clock::time_point{}, r.accepted);
    EXPECT_LE(r.accepted, r.started);
    EXPECT_LE(r.started, r.ended);
  }
  EXPECT_EQ(seen[1].status, 202);
  EXPECT_EQ(seen[2].status, 202);
}

// A missing and a wrong token both get 401, while the version is answered without one.
TEST(FakeCorvaneServerTokenTest, RequiredTokenGuardsAllButTheVersion) {
  FakeCorvaneServer server(FakeCorvaneServer::Options{.version = "2.5.0", .required_token = "secret"});
  httplib::Client c(server.URL());
  EXPECT_EQ(c.Get("/api/auth/users/me")->status, 401);
  EXPECT_EQ(c.Get("/api/auth/users/me", {{"X-Corvane-Token", "other"}})->status, 401);
  EXPECT_EQ(c.Get("/api/auth/users/me", {{"X-Corvane-Token", "secret"}})->status, 200);
  auto version = c.Get("/api/v1/version");
  ASSERT_EQ(version->status, 200);
  EXPECT_EQ(json::parse(version->body)["version"], "2.5.0");
  // A new version applies to the running server, with no restart.
  server.Api().SetVersion("v2.10.0-rc.1");
  EXPECT_EQ(json::parse(c.Get("/api/v1/version")->body)["version"], "v2.10.0-rc.1");
}

TEST_F(FakeCorvaneServerTest, InjectedStatusesAndBodies) {
  auto c = Client();
  // [^/]+ stops at the next slash, so this rule hits the creation but not paths below the
  // measurement such as /end.
  server_.InjectFault("POST", ".*/measurements/[^/]+", Fault::Status(503), 2);
  server_.InjectFault("GET", "/api/v1/version", Fault::Body(200, "<html>not json</html>", "text/html"));
  // The empty content type must reach the client as a missing header, not as an empty one or a
  // default.
  server_.InjectFault("GET", "/api/auth/users/me", Fault::Body(200, R"({"name":"x"})", ""));
  // The empty method matches any, and kAlways keeps the rule until ClearFaults.
  server_.InjectFault("", ".*/end", Fault::Status(413), FakeCorvaneServer::kAlways);
  Fault odd = Fault::Status(404);
  odd.reason = "Not found";
  server_.InjectFault("PUT", ".*/complete", odd);

  EXPECT_EQ(Status(c.Post(MeasPath(), CreateBody(), kJson)), 503);
  EXPECT_EQ(Status(c.Post(MeasPath(), CreateBody(), kJson)), 503);
  // The fault answers in place of the API, so two failed creations leave no measurement and the
  // third succeeds with 201.
  EXPECT_FALSE(server_.Api().Measurement(kMeas));
  EXPECT_EQ(Status(c.Post(MeasPath(), CreateBody(), kJson)), 201);

  auto version = c.Get("/api/v1/version");
  EXPECT_EQ(version->body, "<html>not json</html>");
  EXPECT_EQ(version->get_header_value("Content-Type"), "text/html");
  EXPECT_EQ(json::parse(c.Get("/api/v1/version")->body)["version"], "2.9.0");  // used up
  EXPECT_FALSE(c.Get("/api/auth/users/me")->has_header("Content-Type"));

  for (int i = 0; i < 2; ++i) {
    auto r = c.Put(MeasPath("/end"), "", "");
    ASSERT_EQ(Status(r), 413);
    // The classic phrase of 413, which goes out through the raw reply because the library words it
    // differently.
    EXPECT_EQ(r->reason, "Request Entity Too Large");
  }
  EXPECT_FALSE(server_.Api().Measurement(kMeas)->ended);
  auto r = c.Put(MeasPath("/complete"), "", "");
  EXPECT_EQ(Status(r), 404);
  // The reason set on the fault replaces the classic phrase.
  EXPECT_EQ(r->reason, "Not found");
  EXPECT_FALSE(server_.Api().Measurement(kMeas)->completed);

  server_.ClearFaults();
  EXPECT_EQ(Status(c.Put(MeasPath("/end"), "", "")), 200);
}

// Sets a drop before handling against one after it: the client sees the same failure, but only the
// second leaves a measurement on the server.
TEST_F(FakeCorvaneServerTest, DroppedConnections) {
  auto c = Client();
  server_.InjectFault("POST", ".*", Fault::Drop());
  auto r = c.Post(MeasPath(), CreateBody(), kJson);
  EXPECT_FALSE(r);
  EXPECT_FALSE(server_.Api().Measurement(kMeas));

  server_.InjectFault("POST", ".*", Fault::DropAfterHandling());
  EXPECT_FALSE(c.Post(MeasPath(), CreateBody(), kJson));
  EXPECT_TRUE(server_.Api().Measurement(kMeas));  // taken, though the client heard nothing

  Fault after = Fault::Status(503);
  after.after_handling = true;
  server_.InjectFault("PUT", ".*/end", after);
  // The client is told 503 although the end has taken effect, the case in which a retry repeats
  // finished work.
  EXPECT_EQ(Status(c.Put(MeasPath("/end"), "", "")), 503);
  EXPECT_TRUE(server_.Api().Measurement(kMeas)->ended);

  // A dropped connection is closed before its request is marked as finished, so the client can be
  // ahead of the log; wait before reading it.
  ASSERT_TRUE(server_.WaitForRequests(3, 5s));
  auto log = server_.Requests();
  EXPECT_EQ(log[0].status, 0);
  EXPECT_TRUE(log[0].finished);
  EXPECT_EQ(log[2].status, 503);
}

TEST_F(FakeCorvaneServerTest, DelaysAndRequestsInFlight) {
  // Three turns, one for each request below.
  server_.InjectFault("GET", "/api/v1/version", Fault::Delay(300ms), 3);
  auto start = std::chrono::steady_clock::now();
  std::vector<std::future<int>> replies;
  for (int i = 0; i < 3; ++i) {
    // Each call makes its own client, hence three connections.
    replies.push_back(std::async(std::launch::async, [this] { return Status(Client().Get("/api/v1/version")); }));
  }
  for (auto& r : replies) EXPECT_EQ(r.get(), 200);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 300ms);
  // One after another, the three delays of 300 ms would add up to 900 ms.
  EXPECT_LT(took, 900ms);  // served side by side, not one after another
  // Requests count as in flight while they are delayed, so all three overlap.
  EXPECT_EQ(server_.MaxRequestsInFlight(), 3u);
  EXPECT_EQ(server_.ConnectionCount(), 3u);
}

TEST(FakeCorvaneServerStopTest, StopEndsDelayedRequests) {
  auto server = std::make_unique<FakeCorvaneServer>();
  // Longer than the client's read timeout of 30 s, so a quick end can only come from Stop.
  server->InjectFault("", ".*", Fault::Delay(60s));
  auto reply = std::async(std::launch::async, [&] {
    httplib::Client c(server->URL());
    c.set_read_timeout(30, 0);
    return static_cast<bool>(c.Get("/api/v1/version"));
  });
  // The request is logged before its delay begins, so a count of 1 means that it has arrived.
  // WaitForRequests would not do, as it counts finished requests only.
  ASSERT_TRUE(server->WaitFor([&] { return server->RequestCount() == 1; }, 5s));
  auto start = std::chrono::steady_clock::now();
  server->Stop();
  EXPECT_FALSE(reply.get());
  // Shows that Stop woke the delayed request instead of waiting for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Runs the same two clients, one with and one without a certificate, against a server that
// requires one and a server that merely asks.
TEST(FakeCorvaneServerTlsTest, ServesHttpsAndReportsClientCertificates) {
  TempDir dir;
  auto server_cert = MakeSelfSignedCertificate(dir.Path(), "server", "fake-corvane");
  // Being self-signed, this certificate also serves as the client CA that the server verifies
  // against.
  auto client_cert = MakeSelfSignedCertificate(dir.Path(), "client", "vantrel-client");
  for (auto mode : {FakeCorvaneServer::ClientCertificate::kRequired, FakeCorvaneServer::ClientCertificate::kOptional}) {
    FakeCorvaneServer server(FakeCorvaneServer::Options{
        .tls = FakeCorvaneServer::Tls{server_cert.certificate, server_cert.private_key, mode, client_cert.certificate}});
    ASSERT_EQ(server.URL(), "https://127.0.0.1:" + std::to_string(server.Port()));

    httplib::SSLClient with_cert("127.0.0.1", server.Port(), client_cert.certificate.string(),
                                 client_cert.private_key.string());
    // The server's certificate is its own issuer, so the client takes it as its CA file.
    with_cert.set_ca_cert_path(server_cert.certificate.c_str());
    with_cert.enable_server_certificate_verification(true);
    auto r = with_cert.Get("/api/v1/version");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(server.LastClientCertificateSubject(), "CN=vantrel-client");
    EXPECT_EQ(server.Requests()[0].client_certificate_subject, "CN=vantrel-client");

    httplib::SSLClient without_cert("127.0.0.1", server.Port());
    without_cert.enable_server_certificate_verification(false);
    auto plain = without_cert.Get("/api/v1/version");
    if (mode == FakeCorvaneServer::ClientCertificate::kRequired) {
      // The handshake fails before any HTTP is read: the connection is counted, but no request is
      // logged.
      EXPECT_FALSE(plain);
      EXPECT_EQ(server.RequestCount(), 1u);
      EXPECT_EQ(server.ConnectionCount(), 2u);
    } else {
      ASSERT_TRUE(plain);
      // The request goes through without a certificate and records an empty subject.
      EXPECT_EQ(server.Requests()[1].client_certificate_subject, "");
    }
  }
}

TEST(ChunkUploadBodyTest, DecodesTheTwoUploadForms) {
  auto frames = SplitLengthPrefixedFrames(*GunzipSingleMember(Gzip(Frames({"abc", ""}))));
  ASSERT_TRUE(frames);
  EXPECT_THAT(*frames, ElementsAre("abc", ""));
  // Two lengths of 4 bytes and 3 bytes of content; the empty blob adds only its length.
  EXPECT_EQ(Frames({"abc", ""}).size(), 11u);

  // Unknown fields are skipped; the chunks keep their bytes.
  std::string body = StoreDataChunks({Chunk(5, "p"), ""}) + std::string("\x20\x01", 2);
  // The last two bytes of the body are a varint in field 4, which the batch does not use.
  auto batch = DecodeStoreDataChunks(body);
  ASSERT_TRUE(batch) << batch.error();
  EXPECT_EQ(batch->measurement_uuid, kMeas);
  EXPECT_EQ(batch->sequence_uuid, kSeq);
  EXPECT_THAT(batch->chunks, ElementsAre(Chunk(5, "p"), ""));
  EXPECT_EQ(*ChunkSequenceNumber(Chunk(5, "p")), 5u);
  // An absent number reads as 0, the protobuf default, so an empty chunk is valid.
  EXPECT_EQ(*ChunkSequenceNumber(""), 0u);
  // A tag with no value after it is malformed, unlike an absent field.
  EXPECT_FALSE(ChunkSequenceNumber("\x08"));
  EXPECT_FALSE(ChunkSequenceNumber(Field('\x12', Field('\x0A', Field('\x0A', "\xff")))));  // not UTF-8
  // The chunk claims 5 bytes and only one follows.
  EXPECT_FALSE(DecodeStoreDataChunks("\x1A\x05\x08"));
}

// Covers what only the program itself does: its flags, its output and its end on a signal.
TEST(FakeCorvaneMainTest, ServesUntilInterrupted) {
  auto p = Process::Start(FAKE_CORVANE_BINARY, {"--port", "0", "--version", "2.8.1"});
  // The port is chosen by the system and printed in the first line, so that line has to be
  // complete before a client can connect.
  ASSERT_TRUE(p.WaitForOutput("\n", 10s)) << p.Stderr();
  std::smatch m;
  std::string first = p.Stdout();
  ASSERT_TRUE(std::regex_search(first, m, std::regex("^listening on http://127\\.0\\.0\\.1:(\\d+)\n"))) << first;
  httplib::Client c("127.0.0.1", std::stoi(m[1]));
  auto r = c.Get("/api/v1/version");
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["version"], "2.8.1");
  p.Signal(SIGINT);
  auto result = p.Wait(10s);
  // The signal leads to an orderly stop and exit code 0, not to death by SIGINT.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, ::testing::HasSubstr("GET /api/v1/version 200"));

  // Counting: no request lines, the totals at the end.
  auto q = Process::Start(FAKE_CORVANE_BINARY, {"--port", "0", "--count", "true"});
  ASSERT_TRUE(q.WaitForOutput("\n", 10s)) << q.Stderr();
  first = q.Stdout();
  ASSERT_TRUE(std::regex_search(first, m, std::regex("^listening on http://127\\.0\\.0\\.1:(\\d+)\n"))) << first;
  httplib::Client counted("127.0.0.1", std::stoi(m[1]));
  ASSERT_TRUE(counted.Get("/api/v1/version"));
  q.Signal(SIGINT);
  result = q.Wait(10s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The whole output is compared, so a request line would fail the test. The warm-up request, with
  // its body of 2 bytes, must not show in the totals either.
  EXPECT_EQ(result.out, first + "1 requests, 0 body bytes, 0 chunks of 0 bytes, 0 bodies refused\n");
}

}  // namespace
}  // namespace vantrel::test

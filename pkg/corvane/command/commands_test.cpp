// What each command puts on the wire and reads back, as the fake server saw
// it; and how a failed exchange comes back from each.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/corvane/command/commands.h"
#include "pkg/openapi/corvane/client.h"
#include "pkg/openapi/corvane/model_edge.h"
#include "pkg/openapi/corvane/model_get_version_200_response.h"
#include "pkg/openapi/corvane/model_meas_base_time.h"
#include "pkg/openapi/corvane/model_measurement.h"
#include "pkg/openapi/corvane/model_measurement_sequence_group.h"
#include "pkg/openapi/corvane/model_measurement_sequence_groups.h"
#include "pkg/openapi/corvane/model_sequence_summary.h"
#include "pkg/openapi/corvane/model_trashed_measurements.h"
#include "pkg/openapi/corvane/model_user.h"
#include "tests/support/chunk_upload_body.h"
#include "tests/support/fake_corvane_server.h"

namespace vantrel::command {
namespace {

using json = nlohmann::json;

const char* kToken = "s3cret-token";
// The fixed UUIDs let expected paths, bodies and error texts be written out exactly.
const Uuid kProject = *Uuid::Parse("0b5e6c4a-1d2f-4e3a-9b8c-7d6e5f4a3b2c");
const Uuid kEdge = *Uuid::Parse("e0e0e0e0-1111-4222-8333-444455556666");
const Uuid kMeas = *Uuid::Parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
// In the fixture this measurement exists only in the trash, unlike kMeas, which is live.
const Uuid kNewMeas = *Uuid::Parse("12345678-9abc-4def-8123-456789abcdef");
const Uuid kSeq = *Uuid::Parse("5e5e5e5e-0000-4000-8000-000000000001");

// Compresses the data in one call. The stream upload passes bytes through untouched, so the test
// has to build the compressed form itself.
std::string Gzip(std::string_view data) {
  z_stream z{};
  // A window of 15 bits plus 16 tells zlib to write a gzip header and trailer instead of its own
  // wrapper.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case output size, so a single deflate call with Z_FINISH has room
  // to finish. The unused tail is cut off afterwards.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Puts the blob's length in front of it as four bytes, highest byte first. A blob of 300 bytes
// gets the prefix 00 00 01 2C.
std::string Frame(std::string_view blob) {
  uint32_t n = static_cast<uint32_t>(blob.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  return out + std::string(blob);
}

// A chunk with nothing but its sequence number, enough to tell chunks apart once they are encoded.
pb::StoreDataChunk Chunk(uint32_t sequence_number) {
  pb::StoreDataChunk c;
  c.set_sequence_number(sequence_number);
  return c;
}

// The header names of a request beside those the transport owns.
std::set<std::string> HeaderNames(const test::RecordedRequest& r) {
  // A set drops repeated headers, so this can't show that one was sent twice. The wire test checks
  // the token header separately with HeaderValues for that reason.
  std::set<std::string> names;
  for (const auto& [name, value] : r.headers) {
    // Header names are case-insensitive in HTTP, so they are compared in lower case.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != "host" && lower != "content-length") names.insert(lower);
  }
  return names;
}

// Gives each test a fake server with known measurements, a client pointed at it and a context
// holding the project and edge. Commands are run directly on the test's thread, without a client's
// request worker.
class CommandWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto cfg = openapi::NewConfiguration();
    // With an empty user agent no such header is sent; the expected header sets below don't list
    // one.
    cfg->UserAgent = "";
    openapi::ServerConfiguration server;
    // The extra path segment shows that commands keep the base path of the configured URL.
    // Recorded paths start with /api, while the request texts in errors leave it out.
    server.URL = server_.URL() + "/api";
    cfg->Servers = openapi::ServerConfigurations{server};
    // A default header of the client, so no command sets the token itself.
    cfg->AddDefaultHeader("X-Corvane-Token", kToken);
    api_ = openapi::NewAPIClient(cfg);
    // Commands read the project and edge from here, not from their own fields.
    ctx_ = WithContext(Context::Background(), kProject, kEdge);

    test::FakeMeasurement m;
    m.project_uuid = kProject.String();
    m.uuid = kMeas.String();
    m.edge_uuid = kEdge.String();
    m.name = "stored";
    // The one sequence is what the "list sequences" case counts.
    m.sequences.push_back(test::FakeSequence{.uuid = kSeq.String()});
    server_.Api().PutMeasurement(m);
    // A copy under another UUID, so the trashed measurement differs from the live one in its UUID
    // alone.
    test::FakeMeasurement trashed = m;
    trashed.uuid = kNewMeas.String();
    server_.Api().PutMeasurement(trashed);
    // Trashing comes after storing, since the measurement has to exist first. The trash then holds
    // exactly this one entry.
    server_.Api().TrashMeasurement(kNewMeas.String());
  }

  // Declared before the client, so it is built first and destroyed last; the client never outlives
  // its server.
  test::FakeCorvaneServer server_{test::FakeCorvaneServer::Options{.required_token = kToken}};
  std::unique_ptr<openapi::APIClient> api_;
  Context ctx_ = Context::Background();
};

// One command with what it must send and what its hook must see.
struct WireCase {
  // More than a label: the wire test picks the extra checks for "stream upload" by this text, so
  // renaming that case would silently skip them. The cases fill this struct by position, so a new
  // member in the middle shifts each value behind it.
  std::string name;
  // Makes the command; its hook writes a key field of the reply to `seen`.
  std::function<std::shared_ptr<Command>(std::shared_ptr<std::string> seen)> make;
  std::string method;
  std::string path;  // after the server URL
  std::string query;
  std::set<std::string> headers;  // besides Host and Content-Length
  std::optional<json> json_body;  // a JSON body, compared member by member
  // Empty for requests without a body, which makes the comparison prove that nothing was sent. The
  // "chunks" case puts a marker here instead of bytes.
  std::string raw_body;           // otherwise the exact bytes
  std::string seen;               // what the hook wrote
  std::string request_text;       // the request text of its server-reply errors
};

// Requests without a body carry no content type; the PUT requests for end and complete use this
// set as well.
const std::set<std::string> kGet = {"accept", "x-corvane-token"};
const std::set<std::string> kJsonBody = {"accept", "content-type", "x-corvane-token"};

// Installs a hook that records what it was given: "error", the chosen field, or "no reply" for a
// success without one. Callers name both template arguments, because Reply can't be deduced from a
// lambda passed as a std::function.
template <class Cmd, class Reply>
void Hook(Cmd& cmd, std::shared_ptr<std::string> seen, std::function<std::string(const Reply&)> field) {
  // Both values are captured by copy, so the hook stays valid after this function and the case's
  // maker have returned.
  cmd.ResultHooker = [seen, field](const Reply* reply, Error err) -> Error {
    *seen = err ? "error" : (reply ? field(*reply) : "no reply");
    // Handing the error back makes it the result of HookResult, which the tests compare with the
    // one they passed in.
    return err;
  };
}

// Builds the full table afresh for each call. The makers run later and create a new command each
// time, so no kept reply carries over between cases. The wire test runs the table in order against
// a single fake server, so a case sees the changes made by those before it.
std::vector<WireCase> Cases() {
  const std::string p = kProject.String(), m = kMeas.String(), s = kSeq.String(), n = kNewMeas.String();
  const std::string mp = "/api/v1/projects/" + p + "/measurements/" + m;
  std::string blob1 = Chunk(1).SerializeAsString(), blob2 = Chunk(2).SerializeAsString();
  // Two framed chunks in one gzip stream. The same bytes serve as the command's input and as the
  // expected body, which shows that the upload leaves them unchanged.
  std::string stream = Gzip(Frame(blob1) + Frame(blob2));
  // An instant with a +09:00 offset, the same as 00:00 UTC, so a case can show whether a command
  // keeps the offset or converts it.
  Time nine = *Time::ParseRfc3339("2024-05-01T09:00:00+09:00");
  std::vector<WireCase> cases;

  // With no name or description set, the body must lack both members, whereas the empty base-time
  // name is still sent as "". The time keeps its +09:00 offset.
  cases.push_back({"create measurement, no name",
                   [nine](auto seen) {
                     auto c = std::make_shared<CreateMeasurement>();
                     // A random value, so the body comparison would fail if this field were sent.
                     c->EdgeUUID = Uuid::New();  // not sent: the context's edge UUID is
                     c->MeasurementUUID = *Uuid::Parse("0000aaaa-0000-4000-8000-00000000000a");
                     c->BaseTime = nine;
                     c->BaseTypeType = openapi::kMeasurementBaseTimeTypeEdgeRtc;
                     c->BaseTimePriority = 20;
                     c->BaseTimeName = "";
                     Hook<CreateMeasurement, openapi::Measurement>(*c, seen, [](auto& r) { return r.Uuid; });
                     return c;
                   },
                   "POST", "/api/v1/projects/" + p + "/measurements/0000aaaa-0000-4000-8000-00000000000a", "",
                   kJsonBody,
                   json{{"basetime", "2024-05-01T09:00:00+09:00"},
                        {"basetime_type", "edge_rtc"},
                        {"basetime_priority", 20},
                        {"basetime_name", ""},
                        {"edge_uuid", kEdge.String()},
                        {"protected", false}},
                   "", "0000aaaa-0000-4000-8000-00000000000a",
                   "POST /v1/projects/" + p + "/measurements/0000aaaa-0000-4000-8000-00000000000a"});
  // Name and description appear in the body once they are set.
  cases.push_back({"create measurement, named",
                   [nine](auto seen) {
                     auto c = std::make_shared<CreateMeasurement>();
                     c->MeasurementUUID = *Uuid::Parse("0000bbbb-0000-4000-8000-00000000000b");
                     // Converted by the case itself, so the body shows 00:00:00Z. The command
                     // sends the time in the zone it is given.
                     c->BaseTime = nine.UTC();
                     c->BaseTypeType = openapi::kMeasurementBaseTimeTypeNtp;
                     c->BaseTimePriority = 30;
                     c->BaseTimeName = "ntp";
                     c->Name = "run 1";
                     c->Description = "on the bench";
                     Hook<CreateMeasurement, openapi::Measurement>(*c, seen, [](auto& r) { return r.Name; });
                     return c;
                   },
                   "POST", "/api/v1/projects/" + p + "/measurements/0000bbbb-0000-4000-8000-00000000000b", "",
                   kJsonBody,
                   json{{"name", "run 1"},
                        {"description", "on the bench"},
                        {"basetime", "2024-05-01T00:00:00Z"},
                        {"basetime_type", "ntp"},
                        {"basetime_priority", 30},
                        {"basetime_name", "ntp"},
                        {"edge_uuid", kEdge.String()},
                        {"protected", false}},
                   "", "run 1", "POST /v1/projects/" + p + "/measurements/0000bbbb-0000-4000-8000-00000000000b"});
  // Has to stay ahead of the renaming case: both use kMeas, and this one expects the name from the
  // fixture.
  cases.push_back({"get measurement",
                   [](auto seen) {
                     auto c = std::make_shared<GetMeasurement>();
                     c->MeasurementUUID = kMeas;
                     Hook<GetMeasurement, openapi::Measurement>(*c, seen, [](auto& r) { return r.Name; });
                     return c;
                   },
                   "GET", mp, "", kGet, std::nullopt, "", "stored", "GET /v1/projects/" + p + "/measurements/" + m});
  // The server's reply isn't kept, so no Accept header is expected and the hook takes only an
  // error. Fields left unset stay out of the body.
  cases.push_back({"update measurement",
                   [m](auto seen) {
                     auto c = std::make_shared<UpdateMeasurement>();
                     c->MeasurementUUID = kMeas;
                     c->Name = "renamed";
                     c->ResultHooker = [seen](Error err) -> Error {
                       *seen = err ? "error" : "done";
                       return err;
                     };
                     return c;
                   },
                   "PUT", mp, "", {"content-type", "x-corvane-token"}, json{{"name", "renamed"}}, "", "done",
                   "PUT /v1/projects/" + p + "/measurements/" + m});
  // An update without any field still sends an empty JSON object, not an empty body.
  cases.push_back({"update measurement, nothing set",
                   [](auto seen) {
                     auto c = std::make_shared<UpdateMeasurement>();
                     c->MeasurementUUID = kMeas;
                     c->ResultHooker = [seen](Error err) -> Error {
                       *seen = err ? "error" : "done";
                       return err;
                     };
                     return c;
                   },
                   "PUT", mp, "", {"content-type", "x-corvane-token"}, json::object(), "", "done",
                   "PUT /v1/projects/" + p + "/measurements/" + m});
  // Unlike measurement creation, this command converts the time to UTC: 09:00+09:00 goes out as
  // 00:00:00Z. The elapsed time isn't set here and is still sent, as 0.
  cases.push_back({"create base time",
                   [nine](auto seen) {
                     auto c = std::make_shared<CreateBaseTime>();
                     c->MeasurementUUID = kMeas;
                     c->BaseTime = nine;
                     c->BaseTimePriority = 40;
                     c->BaseTimeName = "gps";
                     Hook<CreateBaseTime, openapi::MeasBaseTime>(*c, seen, [](auto& r) { return r.Type.String(); });
                     return c;
                   },
                   "POST", mp + "/basetimes", "", kJsonBody,
                   json{{"basetime", "2024-05-01T00:00:00Z"}, {"priority", 40}, {"name", "gps"}, {"elapsed_time", 0}},
                   "", "gps", "POST /v1/projects/" + p + "/measurements/" + m + "/basetimes"});
  cases.push_back({"list sequences",
                   [](auto seen) {
                     auto c = std::make_shared<ListMeasurementSequences>();
                     c->MeasurementUUID = kMeas;
                     Hook<ListMeasurementSequences, openapi::MeasurementSequenceGroups>(
                         *c, seen, [](auto& r) { return std::to_string(r.GetItems().size()); });
                     return c;
                   },
                   "GET", mp + "/sequences", "", kGet, std::nullopt, "", "1",
                   "GET /v1/projects/" + p + "/measurements/" + m + "/sequences"});
  // Without counts the body is an empty object, and the sequence is named by the path alone.
  cases.push_back({"register sequence, no counts",
                   [](auto seen) {
                     auto c = std::make_shared<ReplaceMeasurementSequences>();
                     c->MeasurementUUID = kMeas;
                     c->SequenceUUID = kSeq;
                     Hook<ReplaceMeasurementSequences, openapi::MeasurementSequenceGroup>(
                         *c, seen, [](auto& r) { return r.Uuid; });
                     return c;
                   },
                   "PUT", mp + "/sequences/" + s, "", kJsonBody, json::object(), "", s,
                   "PUT /v1/projects/" + p + "/measurements/" + m + "/sequences/" + s});
  // An expected count of 0 has to reach the server. Leaving it out, as the case above does, says
  // that no count is known.
  cases.push_back({"finalise sequence",
                   [](auto seen) {
                     auto c = std::make_shared<ReplaceMeasurementSequences>();
                     c->MeasurementUUID = kMeas;
                     c->SequenceUUID = kSeq;
                     c->ExpectedDataPoints = 0;
                     c->FinalSequenceNumber = 7;
                     Hook<ReplaceMeasurementSequences, openapi::MeasurementSequenceGroup>(
                         *c, seen, [](auto& r) { return std::to_string(r.GetFinalSequenceNumber()); });
                     return c;
                   },
                   "PUT", mp + "/sequences/" + s, "", kJsonBody,
                   json{{"expected_data_points", 0}, {"final_sequence_number", 7}}, "", "7",
                   "PUT /v1/projects/" + p + "/measurements/" + m + "/sequences/" + s});
  // A limit of 0 is sent as limit=0 and not dropped as if it were unset.
  cases.push_back({"trashed, one and limit 0",
                   [](auto seen) {
                     auto c = std::make_shared<ListTrashedMeasurements>();
                     c->MeasurementUUIDs = {kNewMeas};
                     c->Limit = 0;
                     Hook<ListTrashedMeasurements, openapi::TrashedMeasurements>(
                         *c, seen, [](auto& r) { return std::to_string(r.GetItems().size()); });
                     return c;
                   },
                   "GET", "/api/v1/projects/" + p + "/trashed_measurements", "limit=0&uuid=" + n, kGet, std::nullopt,
                   "", "1", "GET /v1/projects/" + p + "/trashed_measurements"});
  // Several UUIDs become repeated uuid parameters in the order given. The first one is not in the
  // trash, so the first item returned has to be the second UUID.
  cases.push_back({"trashed, two in order",
                   [](auto seen) {
                     auto c = std::make_shared<ListTrashedMeasurements>();
                     c->MeasurementUUIDs = {kMeas, kNewMeas};
                     c->Limit = 50;
                     // The check for an empty list keeps a wrong reply a plain mismatch; indexing
                     // an empty list would be undefined.
                     Hook<ListTrashedMeasurements, openapi::TrashedMeasurements>(
                         *c, seen, [](auto& r) { return r.GetItems().empty() ? std::string() : r.GetItems()[0].Uuid; });
                     return c;
                   },
                   "GET", "/api/v1/projects/" + p + "/trashed_measurements", "limit=50&uuid=" + m + "&uuid=" + n,
                   kGet, std::nullopt, "", n, "GET /v1/projects/" + p + "/trashed_measurements"});
  // A PUT with no body, and hence no content type. The fields of the summary are not looked at,
  // only that a reply was kept.
  cases.push_back({"end measurement",
                   [](auto seen) {
                     auto c = std::make_shared<EndMeasurement>();
                     c->MeasurementUUID = kMeas;
                     Hook<EndMeasurement, openapi::SequenceSummary>(*c, seen, [](auto&) { return "summary"; });
                     return c;
                   },
                   "PUT", mp + "/end", "", kGet, std::nullopt, "", "summary",
                   "PUT /v1/projects/" + p + "/measurements/" + m + "/end"});
  // Also a PUT without a body; the reply has to show the measurement as completed.
  cases.push_back({"complete measurement",
                   [](auto seen) {
                     auto c = std::make_shared<CompleteMeasurement>();
                     c->MeasurementUUID = kMeas;
                     Hook<CompleteMeasurement, openapi::Measurement>(
                         *c, seen, [](auto& r) { return r.GetCompleted() ? "completed" : "open"; });
                     return c;
                   },
                   "PUT", mp + "/complete", "", kGet, std::nullopt, "", "completed",
                   "PUT /v1/projects/" + p + "/measurements/" + m + "/complete"});
  // Needs neither project nor measurement, so its path and request text hold no UUIDs.
  cases.push_back({"version",
                   [](auto seen) {
                     auto c = std::make_shared<GetVersion>();
                     Hook<GetVersion, openapi::GetVersion200Response>(*c, seen, [](auto& r) { return r.Version; });
                     return c;
                   },
                   "GET", "/api/v1/version", "", kGet, std::nullopt, "", "2.9.0", "GET /v1/version"});
  // This path and the one for edges lie outside /v1.
  cases.push_back({"who am I as user",
                   [](auto seen) {
                     auto c = std::make_shared<GetMeAsUser>();
                     Hook<GetMeAsUser, openapi::User>(*c, seen, [](auto& r) { return r.Name; });
                     return c;
                   },
                   "GET", "/api/auth/users/me", "", kGet, std::nullopt, "", "fake-user", "GET /auth/users/me"});
  // The fake server gives the same name to users and edges, so the path is what separates these
  // two cases.
  cases.push_back({"who am I as edge",
                   [](auto seen) {
                     auto c = std::make_shared<GetMeAsEdge>();
                     Hook<GetMeAsEdge, openapi::Edge>(*c, seen, [](auto& r) { return r.Name; });
                     return c;
                   },
                   "GET", "/api/auth/edges/me", "", kGet, std::nullopt, "", "fake-user", "GET /auth/edges/me"});
  // The hook sees the compressed size. No Accept header is expected, since the command keeps no
  // decoded reply.
  cases.push_back({"stream upload",
                   [m, s, stream](auto seen) {
                     auto c = std::make_shared<UploadPrecompressedGzipPbStream>();
                     c->MeasurementUUID = m;
                     c->SequenceUUID = s;
                     c->CompressedData = std::make_shared<const std::string>(stream);
                     c->ResultHooker = [seen](uint32_t size, Error err) -> Error {
                       *seen = err ? "error" : std::to_string(size);
                       return err;
                     };
                     return c;
                   },
                   "POST", "/api/v1/projects/" + p + "/measurements/stream_upload", "",
                   {"content-type", "x-corvane-token", "x-meas-uuid", "x-sequence-uuid", "x-meas-completed"},
                   std::nullopt, stream, std::to_string(stream.size()),
                   "POST /v1/projects/" + p + "/measurements/stream_upload"});
  // Both bracketed texts are markers, not expected values: the test recognises the first and
  // decodes the body instead, and it leaves the loop before the second would be compared. The
  // request text also names the measurement and sequence, which the path doesn't contain.
  cases.push_back({"chunks",
                   [m, s](auto seen) {
                     auto c = std::make_shared<CreateMeasurementChunks>();
                     c->MeasurementUuid = m;
                     c->SequenceUuid = s;
                     c->Chunks = {Chunk(11), Chunk(12)};
                     c->ResultHooker = [seen](uint32_t size, Error err) -> Error {
                       *seen = err ? "error" : std::to_string(size);
                       return err;
                     };
                     return c;
                   },
                   "POST", "/api/v1/projects/" + p + "/measurements/sequences/chunks", "",
                   {"content-type", "x-corvane-token"}, std::nullopt, "(chunk batch)", "(body size)",
                   "POST /v1/projects/" + p + "/measurements/sequences/chunks (measurement: " + m + ", sequence: " + s +
                       ")"});
  return cases;
}

// Runs Exec and then HookResult by hand, in the order a request worker uses, and compares the
// recorded request with the table. A failed ASSERT ends the whole test, so later cases don't run
// after it.
TEST_F(CommandWireTest, EachCommandSendsItsRequestAndHandsTheReplyToItsHook) {
  for (const WireCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Clears the log of the previous case, so that exactly one entry afterwards proves the command
    // sent a single request.
    server_.ClearRequests();
    auto seen = std::make_shared<std::string>();
    std::shared_ptr<Command> cmd = c.make(seen);
    Error err = cmd->Exec(ctx_, *api_);
    ASSERT_FALSE(err) << err.Message();
    // The hook returns the error it was given, so a success has to come back as no error.
    EXPECT_FALSE(cmd->HookResult(err));

    auto log = server_.Requests();
    ASSERT_EQ(log.size(), 1u);
    const test::RecordedRequest& r = log[0];
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.query, c.query);
    EXPECT_EQ(HeaderNames(r), c.headers);
    // Comparing the whole list also catches a token header that was sent twice.
    EXPECT_EQ(r.HeaderValues("X-Corvane-Token"), std::vector<std::string>{kToken});
    if (c.headers.contains("accept")) {
      EXPECT_EQ(r.Header("Accept"), "application/json; charset=utf-8");
    }
    if (c.json_body) {
      EXPECT_EQ(r.Header("Content-Type"), "application/json");
      // Parsed before comparing, so member order and spacing don't matter, while a missing or
      // extra member still fails.
      EXPECT_EQ(json::parse(r.body), *c.json_body) << r.body;
    } else if (c.raw_body == "(chunk batch)") {
      EXPECT_EQ(r.Header("Content-Type"), "application/vnd.zemt.v2.protobuf");
      // Decoding checks the identifiers and the chunk order separately, which tells more on
      // failure than a comparison of raw bytes.
      auto batch = test::DecodeStoreDataChunks(r.body);
      ASSERT_TRUE(batch) << batch.error();
      EXPECT_EQ(batch->measurement_uuid, kMeas.String());
      EXPECT_EQ(batch->sequence_uuid, kSeq.String());
      EXPECT_EQ(batch->chunks,
                (std::vector<std::string>{Chunk(11).SerializeAsString(), Chunk(12).SerializeAsString()}));
      // The size given to the hook has to match the body that arrived, byte for byte.
      EXPECT_EQ(*seen, std::to_string(r.body.size()));
      // Skips the last comparison, because this case's expected text is only a marker.
      continue;
    } else {
      EXPECT_EQ(r.body, c.raw_body);
    }
    if (c.name == "stream upload") {
      EXPECT_EQ(r.Header("Content-Type"), "application/vnd.corvane.pbstream-gz");
      EXPECT_EQ(r.Header("X-Meas-UUID"), kMeas.String());
      EXPECT_EQ(r.Header("X-Sequence-UUID"), kSeq.String());
      EXPECT_EQ(r.Header("X-Meas-Completed"), "false");
      // Finding both chunks on the server shows that the compressed, framed stream could be
      // unpacked there.
      EXPECT_EQ(server_.Api().ReceivedChunks(kMeas.String(), kSeq.String()).size(), 2u);
    }
    EXPECT_EQ(*seen, c.seen);
  }
}

// Runs every case with each of five statuses, 18 times 5 or 90 exchanges. A command that treated
// one status specially, such as 404 as "nothing found", would fail here.
TEST_F(CommandWireTest, ServerErrorsCarryTheRequestTextStatusAndBody) {
  for (int status : {503, 429, 404, 409, 400}) {
    for (const WireCase& c : Cases()) {
      SCOPED_TRACE(c.name + " " + std::to_string(status));
      // The fault answers a single request, so it is set again for each command. The pattern ".*"
      // matches whatever path the command uses.
      server_.InjectFault("", ".*", test::Fault::Status(status, R"({"message":"no"})"));
      auto seen = std::make_shared<std::string>();
      std::shared_ptr<Command> cmd = c.make(seen);
      Error err = cmd->Exec(ctx_, *api_);
      // A null result would mean the failure came back as some other kind of error, without status
      // or body.
      const auto* reply = As<CorvaneServerResponseError>(err);
      ASSERT_NE(reply, nullptr) << err.Message();
      EXPECT_EQ(reply->RequestText, c.request_text);
      EXPECT_EQ(reply->StatusCode, status);
      EXPECT_EQ(reply->Body, R"({"message":"no"})");
      // The message joins request text, status and body with spaces, for example: GET /v1/version
      // 503 {"message":"no"}.
      EXPECT_EQ(err.Message(), c.request_text + " " + std::to_string(status) + R"( {"message":"no"})");
      // The hook gets the error (and no reply: nothing was kept before).
      EXPECT_TRUE(cmd->HookResult(err).SameAs(err));
      EXPECT_EQ(*seen, "error");
    }
  }
}

// The message is built from the status number and the body, so an unusual reason phrase must not
// show up in it.
TEST_F(CommandWireTest, ReasonPhraseOfTheServerDoesNotMatter) {
  test::Fault f = test::Fault::Status(503, "down");
  f.reason = "Temporarily Gone Fishing";
  server_.InjectFault("GET", ".*", f);
  auto cmd = std::make_shared<GetVersion>();
  Error err = cmd->Exec(ctx_, *api_);
  const auto* reply = As<CorvaneServerResponseError>(err);
  ASSERT_NE(reply, nullptr) << err.Message();
  EXPECT_EQ(reply->StatusCode, 503);
  EXPECT_EQ(err.Message(), "GET /v1/version 503 down");
}

// An error counts as a server reply only when a status outside 2xx came back. A body that can't be
// decoded and a lost connection must stay distinguishable from that.
TEST_F(CommandWireTest, FailuresOtherThanServerRepliesPassUnchanged) {
  // An undecodable 200 reply.
  server_.InjectFault("GET", ".*", test::Fault::Body(200, "{not json"));
  auto get = std::make_shared<GetMeasurement>();
  get->MeasurementUUID = kMeas;
  Error err = get->Exec(ctx_, *api_);
  ASSERT_TRUE(err);
  EXPECT_EQ(As<CorvaneServerResponseError>(err), nullptr) << err.Message();
  // The reply is kept only after a success, so a 200 whose body can't be decoded leaves it null.
  EXPECT_EQ(get->Resp(), nullptr);

  // A dropped connection.
  server_.InjectFault("GET", ".*", test::Fault::Drop());
  // The same record is run again after a failure, as the retry loop does.
  err = get->Exec(ctx_, *api_);
  ASSERT_TRUE(err);
  EXPECT_EQ(As<CorvaneServerResponseError>(err), nullptr) << err.Message();
}

// Guards the rule that a failed Exec doesn't touch the kept reply, so a hook may still be handed
// the earlier reply together with a new error.
TEST_F(CommandWireTest, AFailedExecKeepsTheEarlierReply) {
  auto get = std::make_shared<GetMeasurement>();
  get->MeasurementUUID = kMeas;
  ASSERT_FALSE(get->Exec(ctx_, *api_));
  ASSERT_NE(get->Resp(), nullptr);
  server_.InjectFault("GET", ".*", test::Fault::Status(500));
  // The pointer stays valid because the command owns the reply and replaces it only on success.
  const openapi::Measurement* kept = get->Resp();
  ASSERT_TRUE(get->Exec(ctx_, *api_));
  // Comparing addresses, not contents, shows that the reply was not even replaced by an equal one.
  EXPECT_EQ(get->Resp(), kept);
  // Without a hook the error is dropped.
  EXPECT_FALSE(get->HookResult(Error::New("boom")));
}

// Both headers are defaults of the same client, so the version command has to leave out one of
// them and still send the other.
TEST_F(CommandWireTest, VersionInquiryDropsAuthorizationButKeepsTheToken) {
  // Set on the live configuration after the client was built, so it also relies on the client
  // reading its defaults at request time.
  api_->GetConfig().AddDefaultHeader("Authorization", "Bearer abc");
  auto cmd = std::make_shared<GetVersion>();
  ASSERT_FALSE(cmd->Exec(ctx_, *api_));
  auto r = server_.Requests().back();
  EXPECT_FALSE(r.Header("Authorization"));
  EXPECT_EQ(r.Header("X-Corvane-Token"), kToken);
}

// The edges of the accepted range matter: a 2xx taken for a failure would send stored chunks
// again, and any other status taken for success would lose them.
TEST_F(CommandWireTest, StreamUploadTakesEvery2xxAndRefusesTheRest) {
  std::string stream = Gzip(Frame(Chunk(3).SerializeAsString()));
  struct Case {
    int status;
    bool ok;
  };
  // 302 is the nearest tested status above the range and has to come back as an error with its own
  // status.
  for (Case c : {Case{200, true}, Case{201, true}, Case{202, true}, Case{204, true}, Case{302, false},
                 Case{400, false}, Case{413, false}}) {
    SCOPED_TRACE(c.status);
    // A 204 reply has no body in HTTP, so the fault is given none.
    server_.InjectFault("POST", ".*", test::Fault::Body(c.status, c.status == 204 ? "" : "reply text"));
    auto cmd = std::make_shared<UploadPrecompressedGzipPbStream>();
    cmd->MeasurementUUID = kMeas.String();
    cmd->SequenceUUID = kSeq.String();
    cmd->CompressedData = std::make_shared<const std::string>(stream);
    Error err = cmd->Exec(ctx_, *api_);
    // Checked before the outcome, since the time is set for refused uploads as well.
    EXPECT_GT(cmd->HTTPElapsed.count(), 0);
    if (c.ok) {
      EXPECT_FALSE(err) << err.Message();
      continue;
    }
    const auto* reply = As<CorvaneServerResponseError>(err);
    ASSERT_NE(reply, nullptr) << err.Message();
    EXPECT_EQ(reply->StatusCode, c.status);
    EXPECT_EQ(reply->Body, "reply text");
  }
  // A transport failure is no server reply.
  server_.InjectFault("POST", ".*", test::Fault::Drop());
  auto cmd = std::make_shared<UploadPrecompressedGzipPbStream>();
  cmd->MeasurementUUID = kMeas.String();
  cmd->SequenceUUID = kSeq.String();
  cmd->CompressedData = std::make_shared<const std::string>(stream);
  Error err = cmd->Exec(ctx_, *api_);
  ASSERT_TRUE(err);
  // Without a status there is nothing to put into a server-reply error, so the transport's own
  // error comes through.
  EXPECT_EQ(As<CorvaneServerResponseError>(err), nullptr);
}

// Runs one record twice, first refused and then accepted, to show what a retry carries over: the
// chunks stay, while size and time belong to the latest attempt.
TEST_F(CommandWireTest, ChunkRetryEncodesAgainAndTimesTheLastAttempt) {
  auto cmd = std::make_shared<CreateMeasurementChunks>();
  cmd->MeasurementUuid = kMeas.String();
  cmd->SequenceUuid = kSeq.String();
  cmd->Chunks = {Chunk(9)};
  uint32_t seen = 0;
  // Capturing by reference works only because this test calls HookResult itself while the variable
  // is alive. A hook run by a client's worker has to capture values or shared pointers.
  cmd->ResultHooker = [&seen](uint32_t size, Error err) -> Error {
    seen = size;
    return err;
  };
  test::Fault slow = test::Fault::Status(503);
  // The delay makes the first attempt measurably slower than the second.
  slow.delay = std::chrono::milliseconds(200);
  server_.InjectFault("POST", ".*", slow);
  Error err = cmd->Exec(ctx_, *api_);
  ASSERT_TRUE(err);
  EXPECT_GE(cmd->HTTPElapsed, std::chrono::milliseconds(200));
  EXPECT_TRUE(cmd->HookResult(err));
  // The size is known once encoding is done, so the hook gets it even though the server refused
  // the request.
  EXPECT_GT(seen, 0u);
  ASSERT_FALSE(cmd->Exec(ctx_, *api_));
  // Below the first attempt's delay, which shows that the time is replaced and not added up. The
  // bound assumes that a local request takes less than 200 ms.
  EXPECT_LT(cmd->HTTPElapsed, std::chrono::milliseconds(200));
  auto log = server_.Requests("POST", ".*/chunks");
  ASSERT_EQ(log.size(), 2u);
  // Equal bodies prove that the first attempt did not use up or change the chunks.
  EXPECT_EQ(log[0].body, log[1].body);
  // HookResult isn't called after the second attempt, so this is the size from the first one; it
  // matches because both bodies are the same.
  EXPECT_EQ(seen, log[1].body.size());
}

}  // namespace
}  // namespace vantrel::command

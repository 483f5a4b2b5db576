// The fifteen operations over the real transport against the fake corvane
// server: what the server saw, and how its replies come back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/openapi/corvane/client.h"
#include "tests/support/fake_corvane_server.h"

namespace vantrel::openapi {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kProject = "0b6f1c1e-8d3a-4c1e-9b7a-2f5d6e7a8b90";
constexpr const char* kMeas = "5d2c3b4a-1e0f-4a9b-8c7d-6e5f4a3b2c1d";
constexpr const char* kSeq = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
constexpr const char* kEdge = "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a";
constexpr const char* kJsonAccept = "application/json; charset=utf-8";

// Gives each test its own fake server and a client pointed at it. server_ is declared first, so it
// is constructed before the constructor body asks for its URL, and destroyed last, after the
// client that talks to it.
class ClientWireTest : public ::testing::Test {
 protected:
  ClientWireTest() {
    cfg_ = NewConfiguration();
    cfg_->UserAgent = "vantrel-wire-test";
    cfg_->Servers = {ServerConfiguration{.URL = server_.URL() + "/api"}};
    cfg_->AddDefaultHeader("X-Corvane-Token", "wire-token");
    http::Options options;
    options.proxy = http::ProxyMode::kNone;
    options.timeout = std::chrono::seconds(10);
    cfg_->HTTPClient = std::make_shared<const HTTPClient>(options);
    api_ = NewAPIClient(cfg_);
  }

  // Returns a copy of the newest recorded request, or an empty record when there is none, since
  // back() on an empty container is undefined. If a call sent nothing, this gives the previous
  // request.
  test::RecordedRequest Last() const {
    auto all = server_.Requests();
    return all.empty() ? test::RecordedRequest{} : all.back();
  }

  test::FakeCorvaneServer server_;
  std::shared_ptr<Configuration> cfg_;
  std::unique_ptr<APIClient> api_;
  Context ctx_ = Context::Background();
};

// Runs a table of calls one by one and compares the request recorded for each with the expected
// one. Error replies are tolerated here.
TEST_F(ClientWireTest, EachOperationAsTheServerSeesIt) {
  std::string p = kProject, m = kMeas, s = kSeq;
  std::string base = "/api/v1/projects/" + p + "/measurements/";
  auto& meas = api_->MeasurementServiceMeasurementsAPI;
  auto& seqs = api_->MeasurementServiceMeasurementSequencesAPI;
  // The offset and the fraction of a second must survive the trip: the expected body holds
  // 09:00:00.25+09:00 as given, not converted to UTC.
  MeasCreate create =
      NewMeasCreate(*Time::ParseRfc3339("2024-05-06T09:00:00.25+09:00"), kMeasurementBaseTimeTypeNtp, kEdge, false);
  create.SetBasetimePriority(30);
  create.SetBasetimeName("ntp");
  ReplaceMeas rename;
  rename.SetName("run & <test>");
  MeasurementSequenceGroupReplace finalise;
  // A field that was set has to be sent even when it holds zero: the expected body is
  // {"final_sequence_number":0}, not an empty object.
  finalise.SetFinalSequenceNumber(0);
  CreateMeasBaseTime bt = NewCreateMeasBaseTime(*Time::ParseRfc3339("2024-05-06T00:00:00Z"), 40, "gps", 0);
  UpdateMeasBaseTime old_bt;
  old_bt.SetPriority(30);
  // The literal is split because a, b and c are hex digits and would otherwise be read into the
  // \x03 escape. The five bytes are 0x0a, 0x03 and "abc".
  auto chunk = std::make_shared<const std::string>("\x0a\x03" "abc", 5);

  // Trailing members have defaults, so a plain GET names just its call, method and path; an empty
  // accept means that the header must be absent. The lambdas capture locals by reference and run
  // in the loop of this same function, while those still live.
  struct Case {
    std::function<Error()> call;
    std::string method, path, query = "", content_type = "", accept = kJsonAccept, body = "";
  } cases[] = {
      {[&] { return api_->VersionVersionAPI.GetVersion(ctx_).Execute().err; }, "GET", "/api/v1/version"},
      {[&] { return api_->AuthenticationServiceMeAPI.GetMe(ctx_).Execute().err; }, "GET", "/api/auth/users/me"},
      {[&] { return api_->AuthenticationServiceEdgesAPI.GetMeAsEdge(ctx_).Execute().err; }, "GET",
       "/api/auth/edges/me"},
      {[&] { return api_->AuthenticationServiceOAuth2API.IssueToken(ctx_).GrantType("client_credentials").Execute().err; },
       "POST", "/api/auth/oauth2/token", "", "application/x-www-form-urlencoded", kJsonAccept,
       "grant_type=client_credentials"},
      {[&] { return meas.CreateProjectMeasurementWithUUID(ctx_, p, m).MeasCreate(create).Execute().err; }, "POST",
       base + m, "", "application/json", kJsonAccept,
       std::string(R"({"basetime":"2024-05-06T09:00:00.25+09:00","basetime_name":"ntp","basetime_priority":30,)") +
           R"("basetime_type":"ntp","edge_uuid":")" + kEdge + "\",\"protected\":false}\n"},
      {[&] { return meas.GetProjectMeasurement(ctx_, p, m).Execute().err; }, "GET", base + m},
      {[&] { return meas.UpdateProjectMeasurement(ctx_, p, m).ReplaceMeas(rename).Execute().err; }, "PUT", base + m,
       "", "application/json", "", "{\"name\":\"run \\u0026 \\u003ctest\\u003e\"}\n"},
      {[&] {
         return api_->MeasurementServiceMeasurementBaseTimesAPI.CreateProjectMeasurementBaseTime(ctx_, p, m)
             .CreateMeasBaseTime(bt)
             .Execute()
             .err;
       },
       "POST", base + m + "/basetimes", "", "application/json", kJsonAccept,
       R"({"basetime":"2024-05-06T00:00:00Z","elapsed_time":0,"name":"gps","priority":40})" "\n"},
      {[&] {
         return api_->DeprecatedAPIsAPI.UpdateProjectMeasurementBaseTime(ctx_, p, m, "ntp")
             .UpdateMeasBaseTime(old_bt)
             .Execute()
             .err;
       },
       "PUT", base + m + "/basetimes/ntp", "", "application/json", kJsonAccept, "{\"priority\":30}\n"},
      {[&] {
         return seqs.ReplaceProjectMeasurementSequence(ctx_, p, m, s)
             .MeasurementSequenceGroupReplace(finalise)
             .Execute()
             .err;
       },
       "PUT", base + m + "/sequences/" + s, "", "application/json", kJsonAccept, "{\"final_sequence_number\":0}\n"},
      {[&] { return seqs.ListProjectMeasurementSequences(ctx_, p, m).Execute().err; }, "GET", base + m + "/sequences"},
      {[&] { return seqs.CreateProjectMeasurementSequenceChunks(ctx_, p).Body(chunk).Execute().err; }, "POST",
       base + "sequences/chunks", "", "application/vnd.zemt.v2.protobuf", "", *chunk},
      {[&] { return meas.EndProjectMeasurement(ctx_, p, m).Execute().err; }, "PUT", base + m + "/end"},
      {[&] { return meas.CompleteProjectMeasurement(ctx_, p, m).Execute().err; }, "PUT", base + m + "/complete"},
      {[&] {
         // Uuid is set before Limit, yet the expected query has limit first, so the order of the
         // setters does not decide the order of the keys. The list gives one uuid pair per
         // element, in list order.
         return api_->MeasurementServiceTrashedMeasurementsAPI.ListProjectTrashedMeasurements(ctx_, p)
             .Uuid({m, s})
             .Limit(10)
             .Execute()
             .err;
       },
       "GET", "/api/v1/projects/" + p + "/trashed_measurements", "limit=10&uuid=" + m + "&uuid=" + s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    size_t before = server_.RequestCount();
    Error err = c.call();
    // The fake refuses what it cannot take (garbage chunk bytes, an unknown
    // edge); only a reply status may come back here, never a transport fault.
    if (err) {
      EXPECT_NE(As<GenericOpenAPIError>(err), nullptr) << err.Message();
    }
    // Exactly one request per call, so a silent retry or a call that fails before sending is
    // caught. It is an ASSERT because Last() could otherwise return an older request; a failure
    // ends the test and skips the remaining cases.
    ASSERT_EQ(server_.RequestCount(), before + 1);
    test::RecordedRequest got = Last();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.query, c.query);
    EXPECT_EQ(got.Header("Content-Type").value_or(""), c.content_type);
    // Counting the values tells a missing Accept header from one sent empty, which value_or("")
    // alone cannot do.
    EXPECT_EQ(got.HeaderValues("Accept").size(), c.accept.empty() ? 0u : 1u);
    EXPECT_EQ(got.Header("Accept").value_or(""), c.accept);
    EXPECT_THAT(got.HeaderValues("X-Corvane-Token"), ElementsAre("wire-token"));
    EXPECT_THAT(got.HeaderValues("User-Agent"), ElementsAre("vantrel-wire-test"));
    EXPECT_EQ(got.body, c.body);
  }
}

// The steps share the server's state and depend on their order: the measurement is missing, then
// created, then read back, and the server is stopped last.
TEST_F(ClientWireTest, RepliesDecodeAndFailuresKeepTheirForm) {
  std::string p = kProject, m = kMeas;
  auto version = api_->VersionVersionAPI.GetVersion(ctx_).Execute();
  ASSERT_FALSE(version.err) << version.err.Message();
  EXPECT_EQ(version.model->GetVersion(), "2.9.0");
  auto me = api_->AuthenticationServiceMeAPI.GetMe(ctx_).Execute();
  ASSERT_FALSE(me.err) << me.err.Message();
  EXPECT_EQ(User::GetName(me.model.get()), "fake-user");

  auto& meas = api_->MeasurementServiceMeasurementsAPI;
  auto missing = meas.GetProjectMeasurement(ctx_, p, m).Execute();
  ASSERT_TRUE(missing.err);
  EXPECT_EQ(missing.err.Message(), "404 Not Found");
  ASSERT_NE(As<GenericOpenAPIError>(missing.err), nullptr);
  EXPECT_EQ(As<GenericOpenAPIError>(missing.err)->StatusCode(), 404);
  EXPECT_EQ(As<GenericOpenAPIError>(missing.err)->Body(), missing.response->body);

  // The reason is not the usual one for 429, so the message must come from the reply itself. The
  // read further down matches the same pattern and expects success, so the fault has to be used up
  // by a single request.
  server_.InjectFault("GET", ".*/measurements/.*", test::Fault{.status = 429, .body = "slow down", .reason = "Calm Down"});
  auto limited = meas.GetProjectMeasurement(ctx_, p, m).Execute();
  EXPECT_EQ(limited.err.Message(), "429 Calm Down");
  EXPECT_EQ(As<GenericOpenAPIError>(limited.err)->StatusCode(), 429);
  EXPECT_EQ(As<GenericOpenAPIError>(limited.err)->Body(), "slow down");

  MeasCreate create = NewMeasCreate(*Time::ParseRfc3339("2024-05-06T00:00:00Z"), kMeasurementBaseTimeTypeEdgeRtc,
                                    kEdge, false);
  create.SetName("first");
  auto created = meas.CreateProjectMeasurementWithUUID(ctx_, p, m).MeasCreate(create).Execute();
  ASSERT_FALSE(created.err) << created.err.Message();
  EXPECT_EQ(created.model->GetUuid(), m);
  auto got = meas.GetProjectMeasurement(ctx_, p, m).Execute();
  ASSERT_FALSE(got.err) << got.err.Message();
  EXPECT_EQ(got.model->GetName(), "first");
  auto sequences = api_->MeasurementServiceMeasurementSequencesAPI.ListProjectMeasurementSequences(ctx_, p, m).Execute();
  ASSERT_FALSE(sequences.err) << sequences.err.Message();
  EXPECT_TRUE(sequences.model->GetItems().empty());

  // Status 200 with a content type the client does not decode here: the call still fails, and the
  // error keeps the raw body.
  server_.InjectFault("GET", "/api/v1/version", test::Fault::Body(200, "not json", "text/plain"));
  auto odd = api_->VersionVersionAPI.GetVersion(ctx_).Execute();
  EXPECT_EQ(odd.err.Message(), "undefined response type");
  EXPECT_EQ(As<GenericOpenAPIError>(odd.err)->Body(), "not json");

  // With the server gone there is no reply, so the error must be a TransportError and not a
  // GenericOpenAPIError; that is how a caller tells the two apart.
  server_.Stop();
  auto refused = api_->VersionVersionAPI.GetVersion(ctx_).Execute();
  ASSERT_TRUE(refused.err);
  EXPECT_EQ(As<GenericOpenAPIError>(refused.err), nullptr);
  EXPECT_NE(As<http::TransportError>(refused.err), nullptr);
  // The token travels as a default header, so the text of a transport failure must not repeat it.
  EXPECT_THAT(refused.err.Message(), testing::Not(HasSubstr("wire-token")));
}

}  // namespace
}  // namespace vantrel::openapi

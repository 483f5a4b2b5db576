/*
 * Drives the client's operations with a recording transport in place of the network and checks
 * what would have been sent and how replies and failures come back. The fixture builds one
 * configuration, client and transport per test; a test sets a canned reply or a failure, runs
 * operations, then looks at the recorded request. The configuration stays shared with the client,
 * so several tests edit it between calls and expect the next request to follow. The last test
 * checks parameter expansion, header selection and prepareRequest without sending anything.
 */
#include "pkg/openapi/corvane/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

namespace vantrel::openapi {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Stands in for the transport: keeps what would have gone on the wire and
// answers with a canned reply (or a transport failure).
class RecordingHttpClient : public HTTPClient {
 public:
  // The method is const, so the members it records into are mutable. The request is stored before
  // the failure is returned, so failed sends are counted as well.
  Result<http::Response> Do(const Context&, const http::Request& request) const override {
    std::lock_guard lock(mu_);
    requests_.push_back(request);
    if (fail_) return Fail(fail_);
    return reply_;
  }
  // Builds a fresh reply, so headers of an earlier one are gone. An empty content type leaves the
  // header out altogether.
  void Reply(int code, std::string reason, std::string content_type, std::string body) {
    reply_ = http::Response{};
    reply_.status_code = code;
    reply_.reason = std::move(reason);
    reply_.proto = "HTTP/1.1";
    if (!content_type.empty()) reply_.headers.Add("Content-Type", std::move(content_type));
    reply_.body = std::move(body);
  }
  // Stays in force for the rest of the test: Reply changes the canned reply, but Do looks at the
  // failure first.
  void FailWith(Error err) { fail_ = std::move(err); }
  size_t Count() const { return requests_.size(); }
  // Needs a recorded request, since back() on an empty vector is undefined.
  const http::Request& Last() const { return requests_.back(); }

 private:
  mutable std::mutex mu_;  // guards requests_
  mutable std::vector<http::Request> requests_;
  http::Response reply_;
  Error fail_;
};

class ClientTest : public ::testing::Test {
 protected:
  // The transport has to be in the configuration before the client is made, or the constructor
  // would put in the default one. transport_ already exists by then through its member
  // initializer.
  ClientTest() {
    cfg_ = NewConfiguration();
    cfg_->UserAgent = "vantrel-test";
    cfg_->Servers = {ServerConfiguration{.URL = "http://127.0.0.1:9/base/api"}};
    cfg_->AddDefaultHeader("X-Corvane-Token", "s3cr3t-token");
    cfg_->HTTPClient = transport_;
    api_ = NewAPIClient(cfg_);
    // An empty object decodes to a model without fields, so operations succeed by default.
    transport_->Reply(200, "OK", "application/json; charset=utf-8", "{}");
  }

  // The reference points into the recording vector, and the next send may move its elements, so
  // call this again after each operation.
  const http::Request& Sent() const { return transport_->Last(); }
  std::vector<std::string> HeaderValues(std::string_view name) const {
    std::vector<std::string> out;
    for (auto v : Sent().headers.Values(name)) out.emplace_back(v);
    return out;
  }

  std::shared_ptr<RecordingHttpClient> transport_ = std::make_shared<RecordingHttpClient>();
  std::shared_ptr<Configuration> cfg_;
  std::unique_ptr<APIClient> api_;
  Context ctx_ = Context::Background();
};

TEST_F(ClientTest, EveryOperationSendsItsMethodPathAndHeaders) {
  auto& m = api_->MeasurementServiceMeasurementsAPI;
  auto& s = api_->MeasurementServiceMeasurementSequencesAPI;
  MeasCreate create = NewMeasCreate(Time::FromUnix(0), kMeasurementBaseTimeTypeNtp, "e", false);
  auto chunk = std::make_shared<const std::string>("\x0a\x01x", 3);
  // For accept, the empty default stands for the usual JSON Accept header and a dash for none at
  // all. An empty content_type means the header must be missing.
  struct Case {
    std::function<Error()> call;
    std::string method, path, content_type = "", accept = "";
  } cases[] = {
      {[&] { return api_->AuthenticationServiceEdgesAPI.GetMeAsEdge(ctx_).Execute().err; }, "GET", "/auth/edges/me"},
      {[&] { return api_->AuthenticationServiceMeAPI.GetMe(ctx_).Execute().err; }, "GET", "/auth/users/me"},
      {[&] { return api_->AuthenticationServiceOAuth2API.IssueToken(ctx_).Execute().err; }, "POST",
       "/auth/oauth2/token", "application/x-www-form-urlencoded"},
      {[&] { return api_->DeprecatedAPIsAPI.UpdateProjectMeasurementBaseTime(ctx_, "p", "m", "ntp").Execute().err; },
       "PUT", "/v1/projects/p/measurements/m/basetimes/ntp", "application/json"},
      {[&] {
         return api_->MeasurementServiceMeasurementBaseTimesAPI.CreateProjectMeasurementBaseTime(ctx_, "p", "m")
             .Execute()
             .err;
       },
       "POST", "/v1/projects/p/measurements/m/basetimes", "application/json"},
      {[&] { return s.CreateProjectMeasurementSequenceChunks(ctx_, "p").Body(chunk).Execute().err; }, "POST",
       "/v1/projects/p/measurements/sequences/chunks", "application/vnd.zemt.v2.protobuf", "-"},
      {[&] { return s.ListProjectMeasurementSequences(ctx_, "p", "m").Execute().err; }, "GET",
       "/v1/projects/p/measurements/m/sequences"},
      {[&] { return s.ReplaceProjectMeasurementSequence(ctx_, "p", "m", "s").Execute().err; }, "PUT",
       "/v1/projects/p/measurements/m/sequences/s", "application/json"},
      {[&] { return m.CompleteProjectMeasurement(ctx_, "p", "m").Execute().err; }, "PUT",
       "/v1/projects/p/measurements/m/complete"},
      {[&] { return m.CreateProjectMeasurementWithUUID(ctx_, "p", "m").MeasCreate(create).Execute().err; }, "POST",
       "/v1/projects/p/measurements/m", "application/json"},
      {[&] { return m.EndProjectMeasurement(ctx_, "p", "m").Execute().err; }, "PUT",
       "/v1/projects/p/measurements/m/end"},
      {[&] { return m.GetProjectMeasurement(ctx_, "p", "m").Execute().err; }, "GET", "/v1/projects/p/measurements/m"},
      {[&] { return m.UpdateProjectMeasurement(ctx_, "p", "m").ReplaceMeas(ReplaceMeas()).Execute().err; }, "PUT",
       "/v1/projects/p/measurements/m", "application/json", "-"},
      {[&] {
         return api_->MeasurementServiceTrashedMeasurementsAPI.ListProjectTrashedMeasurements(ctx_, "p").Execute().err;
       },
       "GET", "/v1/projects/p/trashed_measurements"},
      {[&] { return api_->VersionVersionAPI.GetVersion(ctx_).Execute().err; }, "GET", "/v1/version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Stops the test at a failed call, as Sent() could otherwise show the previous operation's
    // request.
    ASSERT_FALSE(c.call());
    EXPECT_EQ(Sent().method, c.method);
    EXPECT_EQ(Sent().url, "http://127.0.0.1:9/base/api" + c.path);
    // Get gives empty text for a missing header, so Has is what shows that it was not sent.
    EXPECT_EQ(Sent().headers.Has("Content-Type"), !c.content_type.empty());
    EXPECT_EQ(Sent().headers.Get("Content-Type"), c.content_type);
    std::string accept = c.accept == "-" ? "" : "application/json; charset=utf-8";
    EXPECT_EQ(Sent().headers.Has("Accept"), !accept.empty());
    EXPECT_EQ(Sent().headers.Get("Accept"), accept);
    EXPECT_THAT(HeaderValues("X-Corvane-Token"), ElementsAre("s3cr3t-token"));
    EXPECT_EQ(Sent().headers.Get("User-Agent"), "vantrel-test");
  }
  EXPECT_EQ(transport_->Count(), std::size(cases));
}

TEST_F(ClientTest, BodiesAreWrittenExactly) {
  auto& m = api_->MeasurementServiceMeasurementsAPI;
  // A body model that was never set goes as the absent model.
  ASSERT_FALSE(m.UpdateProjectMeasurement(ctx_, "p", "m").Execute().err);
  EXPECT_EQ(*Sent().body, "null\n");
  ReplaceMeas replace;
  replace.SetName("<b>");
  ASSERT_FALSE(m.UpdateProjectMeasurement(ctx_, "p", "m").ReplaceMeas(replace).Execute().err);
  EXPECT_EQ(*Sent().body, "{\"name\":\"\\u003cb\\u003e\"}\n");
  // Raw bytes go unchanged; no bytes are refused before anything is sent.
  auto& s = api_->MeasurementServiceMeasurementSequencesAPI;
  // The explicit length keeps the leading zero byte, at which a plain literal would end.
  auto bytes = std::make_shared<const std::string>(std::string("\0\xff\n", 3));
  ASSERT_FALSE(s.CreateProjectMeasurementSequenceChunks(ctx_, "p").Body(bytes).Execute().err);
  EXPECT_EQ(*Sent().body, *bytes);
  size_t sent = transport_->Count();
  for (auto empty : {std::shared_ptr<const std::string>(), std::make_shared<const std::string>()}) {
    auto r = s.CreateProjectMeasurementSequenceChunks(ctx_, "p").Body(empty).Execute();
    EXPECT_EQ(r.err.Message(), "invalid body type application/vnd.zemt.v2.protobuf\n");
    // The refusal comes from prepareRequest, so it is passed on bare and without a response.
    EXPECT_EQ(As<GenericOpenAPIError>(r.err), nullptr);
    EXPECT_EQ(r.response, nullptr);
  }
  EXPECT_EQ(transport_->Count(), sent);
  // Bodiless operations send none.
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(ctx_).Execute().err);
  EXPECT_EQ(Sent().body, nullptr);
  // Form fields, only those set.
  auto& o = api_->AuthenticationServiceOAuth2API;
  ASSERT_FALSE(o.IssueToken(ctx_).Username("a b").GrantType("password").Execute().err);
  // Sorted by key, not by the order of the setters, with a space written as a plus.
  EXPECT_EQ(*Sent().body, "grant_type=password&username=a+b");
  // 19 bytes for the grant type pair, 1 for the ampersand and 12 for the user name pair.
  EXPECT_EQ(Sent().headers.Get("Content-Length"), "32");
  // Without a single field no body is made, though the operation's Content-Type still goes out.
  ASSERT_FALSE(o.IssueToken(ctx_).Execute().err);
  EXPECT_EQ(Sent().body, nullptr);
  EXPECT_EQ(Sent().headers.Get("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(ClientTest, QueryOfTheTrashedList) {
  auto& t = api_->MeasurementServiceTrashedMeasurementsAPI;
  // Keys are sorted but the values of one key keep their order, so b-2 stays ahead of a 1.
  ASSERT_FALSE(t.ListProjectTrashedMeasurements(ctx_, "p").Uuid({"b-2", "a 1"}).Limit(5).Execute().err);
  EXPECT_EQ(Sent().url, "http://127.0.0.1:9/base/api/v1/projects/p/trashed_measurements?limit=5&uuid=b-2&uuid=a+1");
  // An empty list leaves no trace in the URL, while a limit of zero is a value and is sent.
  ASSERT_FALSE(t.ListProjectTrashedMeasurements(ctx_, "p").Uuid({}).Limit(0).Execute().err);
  EXPECT_EQ(Sent().url, "http://127.0.0.1:9/base/api/v1/projects/p/trashed_measurements?limit=0");
  ASSERT_FALSE(t.ListProjectTrashedMeasurements(ctx_, "p").Execute().err);
  EXPECT_EQ(Sent().url, "http://127.0.0.1:9/base/api/v1/projects/p/trashed_measurements");
  ASSERT_FALSE(t.ListProjectTrashedMeasurements(ctx_, "p").Page(2).Limit(1).Uuid({"u"}).Execute().err);
  EXPECT_THAT(Sent().url, testing::EndsWith("?limit=1&page=2&uuid=u"));
}

TEST_F(ClientTest, PathParametersAreOneEscapedSegment) {
  ASSERT_FALSE(
      api_->MeasurementServiceMeasurementsAPI.GetProjectMeasurement(ctx_, "a/b c;d,e?f", "$&+:=@~").Execute().err);
  // Slash, space, semicolon, comma and question mark are escaped; the signs in the second value
  // may stand in a path segment and stay.
  EXPECT_EQ(Sent().url, "http://127.0.0.1:9/base/api/v1/projects/a%2Fb%20c%3Bd%2Ce%3Ff/measurements/$&+:=@~");
  // A missing parameter is sent as empty text.
  ASSERT_FALSE(api_->MeasurementServiceMeasurementsAPI.GetProjectMeasurement(ctx_, "", "m").Execute().err);
  // The empty segment leaves two slashes in a row; the client raises no error for it.
  EXPECT_EQ(Sent().url, "http://127.0.0.1:9/base/api/v1/projects//measurements/m");
}

TEST_F(ClientTest, HeadersFromContextTableAndDefaults) {
  Context keyed = WithValue(ctx_, &ContextApiKeys,
                            std::map<std::string, APIKey>{{"CorvaneToken", APIKey{.Key = "ctx-key", .Prefix = ""}}});
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(keyed).Execute().err);
  // The context's key does not replace the default header: it is sent first, from the operation's
  // headers, and the default one follows.
  EXPECT_THAT(HeaderValues("X-Corvane-Token"), ElementsAre("ctx-key", "s3cr3t-token"));

  Context auth =
      WithValue(WithValue(ctx_, &ContextBasicAuth, BasicAuth{"u", "p"}), &ContextAccessToken, std::string("tok"));
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(auth).Execute().err);
  // u:p in Base64 is dTpw. Basic is set and the bearer token added, so both are sent.
  EXPECT_THAT(HeaderValues("Authorization"), ElementsAre("Basic dTpw", "Bearer tok"));

  Context failing = WithValue(
      ctx_, &ContextOAuth2, TokenSource([]() -> Result<OAuth2Token> { return Fail(Error::New("token source down")); }));
  size_t sent = transport_->Count();
  // The token source runs during preparation, so its error ends the call before the transport is
  // reached.
  EXPECT_EQ(api_->VersionVersionAPI.GetVersion(failing).Execute().err.Message(), "token source down");
  EXPECT_EQ(transport_->Count(), sent);

  // A value under another key with the same name does not count.
  static const ContextKey other{"apiKeys"};
  Context lookalike =
      WithValue(ctx_, &other, std::map<std::string, APIKey>{{"CorvaneToken", APIKey{.Key = "x", .Prefix = ""}}});
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(lookalike).Execute().err);
  EXPECT_THAT(HeaderValues("X-Corvane-Token"), ElementsAre("s3cr3t-token"));

  // Edited after the client was made; it takes effect because the configuration is read for each
  // request.
  cfg_->UserAgent.clear();
  cfg_->DefaultHeader.clear();
  cfg_->AddDefaultHeader("x-extra-header", "1");
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(ctx_).Execute().err);
  EXPECT_FALSE(Sent().headers.Has("User-Agent"));
  // Default headers are added at the end, under the canonical spelling of their name.
  EXPECT_EQ(Sent().headers.Fields().back().name, "X-Extra-Header");
}

TEST_F(ClientTest, RepliesAndTheirFailures) {
  auto get = [&] { return api_->MeasurementServiceMeasurementsAPI.GetProjectMeasurement(ctx_, "p", "m").Execute(); };

  transport_->Reply(404, "Not Found", "application/json", R"({"message":"gone"})");
  auto r = get();
  ASSERT_TRUE(r.err);
  const auto* e = As<GenericOpenAPIError>(r.err);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(r.err.Message(), "404 Not Found");
  EXPECT_EQ(e->Body(), R"({"message":"gone"})");
  EXPECT_EQ(e->StatusCode(), 404);
  EXPECT_FALSE(e->Model().has_value());
  EXPECT_EQ(r.model, nullptr);
  ASSERT_NE(r.response, nullptr);

  // Judged by the code, whatever the phrase; the text keeps the phrase sent.
  transport_->Reply(503, "Busy Right Now", "", "");
  r = get();
  EXPECT_EQ(r.err.Message(), "503 Busy Right Now");
  EXPECT_EQ(As<GenericOpenAPIError>(r.err)->StatusCode(), 503);
  // A redirect status is reported as an error, since success ends below 300.
  transport_->Reply(302, "Found", "", "");
  EXPECT_EQ(As<GenericOpenAPIError>(get().err)->StatusCode(), 302);

  // Rows cover the order of the checks: no bytes wins over the type, and bytes without a known
  // type are refused before any parsing. Type names match in any letter case and with a +json
  // suffix.
  struct Case {
    int code;
    const char* content_type;
    const char* body;
    const char* want;  // error text, "model" or "none"
  } cases[] = {
      {201, "application/json", "", "none"},
      {200, "", "{}", "undefined response type"},
      {200, "text/plain", "{}", "undefined response type"},
      {200, "application/json", "null", "none"},
      {200, "Application/Problem+JSON; charset=utf-8", R"({"name":"n"})", "model"},
      {200, "text/json", R"({"name":"n"})", "model"},
      {200, "application/xml", "<Measurement><name>n</name><duration> 7 </duration></Measurement>", "model"},
      {200, "application/xml", "<Measurement><name>n</Measurement>", "XML syntax error"},
      {200, "application/json", R"({"name":1})", "cannot unmarshal number 1"},
      {200, "application/json", R"({"name":"n")", "json: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.content_type) + " " + c.body);
    transport_->Reply(c.code, "OK", c.content_type, c.body);
    auto got = get();
    std::string want = c.want;
    if (want == "model") {
      ASSERT_FALSE(got.err) << got.err.Message();
      ASSERT_NE(got.model, nullptr);
      EXPECT_EQ(got.model->GetName(), "n");
    } else if (want == "none") {
      EXPECT_FALSE(got.err);
      EXPECT_EQ(got.model, nullptr);
      EXPECT_EQ(Measurement::GetName(got.model.get()), "");
    } else {
      ASSERT_TRUE(got.err);
      EXPECT_THAT(got.err.Message(), HasSubstr(want));
      ASSERT_NE(As<GenericOpenAPIError>(got.err), nullptr);
      EXPECT_EQ(As<GenericOpenAPIError>(got.err)->Body(), c.body);
      // A reply that cannot be decoded gives status 0 although the server said 200, because
      // SendFor builds that error from the body and message alone.
      EXPECT_EQ(As<GenericOpenAPIError>(got.err)->StatusCode(), 0);
    }
  }
  transport_->Reply(200, "OK", "application/xml", "<Measurement><duration>7</duration></Measurement>");
  EXPECT_EQ(get().model->GetDuration(), 7);

  // A transport failure travels as it is.
  Error refused = Error::New("Get \"http://127.0.0.1:9/x\": connection refused");
  transport_->FailWith(refused);
  r = get();
  // The transport's own error is handed on without a wrapper or a response.
  EXPECT_TRUE(r.err.SameAs(refused));
  EXPECT_EQ(r.response, nullptr);
}

TEST_F(ClientTest, BaseURLChoice) {
  cfg_->Servers.clear();
  auto r = api_->VersionVersionAPI.GetVersion(ctx_).Execute();
  // The message gives the last valid index, which for no servers is -1.
  EXPECT_EQ(r.err.Message(), "index 0 out of range -1");
  ASSERT_NE(As<GenericOpenAPIError>(r.err), nullptr);
  EXPECT_EQ(transport_->Count(), 0u);

  cfg_->Servers = {
      ServerConfiguration{.URL = "http://a/api"},
      ServerConfiguration{
          .URL = "{scheme}://{host}/api",
          .Variables = {{"scheme", ServerVariable{.DefaultValue = "https", .EnumValues = {"http", "https"}}},
                        {"host", ServerVariable{.DefaultValue = "b"}}}}};
  Context second = WithValue(ctx_, &ContextServerIndex, 1);
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(second).Execute().err);
  EXPECT_EQ(Sent().url, "https://b/api/v1/version");
  // Built on top of second, so the server index still applies beside the variables.
  Context vars = WithValue(second, &ContextServerVariables,
                           std::map<std::string, std::string>{{"scheme", "http"}, {"host", "c:8"}});
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(vars).Execute().err);
  EXPECT_EQ(Sent().url, "http://c:8/api/v1/version");
  // scheme has a list of allowed values and ftp is not in it; host has no such list, which is why
  // c:8 passed above.
  Context bad = WithValue(second, &ContextServerVariables, std::map<std::string, std::string>{{"scheme", "ftp"}});
  EXPECT_EQ(api_->VersionVersionAPI.GetVersion(bad).Execute().err.Message(),
            "the variable scheme in the server URL has invalid value ftp. Must be [http https]");
  // The index for this one operation, 0, beats the general index 1 that the context also carries.
  Context per_op = WithValue(second, &ContextOperationServerIndices,
                             std::map<std::string, int>{{"VersionVersionAPIService.GetVersion", 0}});
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(per_op).Execute().err);
  EXPECT_EQ(Sent().url, "http://a/api/v1/version");
  EXPECT_EQ(api_->VersionVersionAPI.GetVersion(WithValue(ctx_, &ContextServerIndex, std::string("1")))
                .Execute()
                .err.Message(),
            "Invalid type string should be int");
  EXPECT_EQ(api_->VersionVersionAPI.GetVersion(WithValue(ctx_, &ContextServerIndex, 5)).Execute().err.Message(),
            "index 5 out of range 1");

  // An operation with servers of its own does not use the general list.
  cfg_->OperationServers["VersionVersionAPIService.GetVersion"] = {ServerConfiguration{.URL = "http://op/x"}};
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(ctx_).Execute().err);
  EXPECT_EQ(Sent().url, "http://op/x/v1/version");
  cfg_->Host = "override:1";
  cfg_->Scheme = "https";
  ASSERT_FALSE(api_->VersionVersionAPI.GetVersion(ctx_).Execute().err);
  EXPECT_EQ(Sent().url, "https://override:1/x/v1/version");
  // This key has no servers of its own, so the first general one serves, and the overrides have no
  // part in this lookup.
  EXPECT_EQ(*cfg_->ServerURLWithContext(ctx_, "MeasurementServiceMeasurementsAPI.StreamUploadProjectMeasurement"),
            "http://a/api");
}

TEST_F(ClientTest, DebugDumpsMaskTheToken) {
  cfg_->Debug = true;
  transport_->Reply(200, "OK", "application/json", R"({"version":"2.9.0"})");
  testing::internal::CaptureStderr();
  auto r = api_->VersionVersionAPI.GetVersion(ctx_).Execute();
  std::string dump = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.model->GetVersion(), "2.9.0");
  EXPECT_THAT(dump, HasSubstr("GET /base/api/v1/version HTTP/1.1\r\nHost: 127.0.0.1:9\r\n"));
  EXPECT_THAT(dump, HasSubstr("X-Corvane-Token: <masked>"));
  EXPECT_THAT(dump, HasSubstr("{\"version\":\"2.9.0\"}"));
  EXPECT_THAT(dump, testing::Not(HasSubstr("s3cr3t")));
}

TEST(ParametersTest, ExpansionAndQueryEncoding) {
  QueryValues q;
  parameterAddToHeaderOrQuery(q, "ids", Value(List{Value("[x]"), Value(int64_t{-3})}), "deepObject", "");
  parameterAddToHeaderOrQuery(q, "flag", Value(true), "form", "");
  parameterAddToHeaderOrQuery(q, "none", Value(), "form", "");
  // One second and 500 nanoseconds past the epoch, shown at an offset of 3600 seconds, is
  // 01:00:01.0000005+01:00.
  parameterAddToHeaderOrQuery(q, "when", Value(Time::FromUnix(1, 500).In(3600)), "form", "");
  parameterAddToHeaderOrQuery(q, "csv", Value("a"), "form", "csv");
  // With csv the second value joins the first after a comma, which the encoding turns into %2C.
  parameterAddToHeaderOrQuery(q, "csv", Value("b"), "form", "csv");
  EXPECT_EQ(
      EncodeQuery(q),
      "csv=a%2Cb&flag=true&ids%5B0%5D=%5Bx%5D&ids%5B1%5D=-3&none=null&when=1970-01-01T01%3A00%3A01.0000005%2B01%3A00");
  auto cfg = NewConfiguration();
  cfg->Servers = {ServerConfiguration{.URL = "http://h/api"}};
  APIClient api(cfg);
  // own=1 is already in the URL and gets sorted in among the parameters. The brackets in keys come
  // back while those in the value [x] stay escaped.
  auto req = api.prepareRequest(Context::Background(), "http://h/api/x?own=1", "GET", std::nullopt, {}, q, {});
  ASSERT_TRUE(req) << req.error().Message();
  EXPECT_EQ(req->url,
            "http://h/api/x?csv=a%2Cb&flag=true&ids[0]=%5Bx%5D&ids[1]=-3&none=null&own=1&"
            "when=1970-01-01T01%3A00%3A01.0000005%2B01%3A00");

  HeaderTable h;
  parameterAddToHeaderOrQuery(h, "X-A", Value("1"), "simple", "");
  // In a header table the later value replaces the earlier one, unlike in the query.
  parameterAddToHeaderOrQuery(h, "X-A", Value("2"), "simple", "");
  EXPECT_EQ(h.at("X-A"), "2");

  EXPECT_EQ(selectHeaderAccept({"application/json; charset=utf-8"}), "application/json; charset=utf-8");
  // A JSON type is picked from the list in any letter case; without one, the types are joined by a
  // comma.
  EXPECT_EQ(selectHeaderAccept({"text/plain", "Application/JSON"}), "application/json");
  EXPECT_EQ(selectHeaderAccept({"a/b", "c/d"}), "a/b,c/d");
  EXPECT_EQ(selectHeaderContentType({"a/b", "c/d"}), "a/b");
  EXPECT_EQ(selectHeaderContentType({}), "");

  // A newline in the URL, a broken percent escape and a space in the method each stop the request.
  EXPECT_FALSE(api.prepareRequest(Context::Background(), "http://h/a\nb", "GET", std::nullopt, {}, {}, {}));
  EXPECT_FALSE(api.prepareRequest(Context::Background(), "http://h/a%zz", "GET", std::nullopt, {}, {}, {}));
  EXPECT_FALSE(api.prepareRequest(Context::Background(), "http://h/a", "G T", std::nullopt, {}, {}, {}));
}

}  // namespace
}  // namespace vantrel::openapi

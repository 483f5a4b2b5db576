// The client object against the fake server: opening inquiries, queue order
// on the single worker, draining on Close, connections, failure kinds,
// cancellation, TLS and the secrecy of the token.
#include "pkg/corvane/corvane.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/corvane/command/commands.h"
#include "pkg/log/log.h"
#include "pkg/openapi/corvane/model_get_version_200_response.h"
#include "pkg/openapi/corvane/model_measurement.h"
#include "tests/support/certificate.h"
#include "tests/support/fake_corvane_server.h"
#include "tests/support/temp_dir.h"

namespace vantrel::corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Each client built from ConfigFor sends this value, server_ demands it, and the output checks
// search for it to show that it is not logged.
const char* kToken = "tok-9f8e7d6c5b4a";
const Uuid kProject = *Uuid::Parse("0b5e6c4a-1d2f-4e3a-9b8c-7d6e5f4a3b2c");
const Uuid kEdge = *Uuid::Parse("e0e0e0e0-1111-4222-8333-444455556666");

// The TLS fields stay at their defaults. The 5s time-out is the upper bound of a request, so the
// cancellation test has to finish well below it to prove anything.
Config ConfigFor(const std::string& url) {
  return Config{.URL = url,
                .ProjectUUID = kProject,
                .EdgeUUID = kEdge,
                .Credential = credential::NewAPIToken(kToken),
                .RequestTimeout = 5s};
}

std::shared_ptr<Corvane> MustNew(Config cfg) {
  auto c = NewCorvane(std::move(cfg));
  EXPECT_TRUE(c) << c.error().Message();
  return *c;
}

// A GET of one measurement whose hook notes the order, the thread and the
// error it saw.
struct Probe {
  // Guards order and threads while the hook writes them on the worker. The tests read both without
  // the lock, but only after SyncCommand or Close has returned with nothing left to run.
  std::mutex mu;
  std::vector<std::string> order;
  std::set<std::thread::id> threads;

  // The UUID is random, so the fake server knows no such measurement and an undisturbed request
  // ends in a 404. The hook returns the error unchanged, which makes it the result of SyncCommand.
  // It holds a plain pointer to the Probe, so the Probe must outlive the run of its commands; the
  // tests call Close before it goes out of scope.
  std::shared_ptr<command::GetMeasurement> Get(std::string name) {
    auto c = std::make_shared<command::GetMeasurement>();
    c->MeasurementUUID = Uuid::New();
    c->ResultHooker = [this, name](const openapi::Measurement*, Error err) -> Error {
      std::lock_guard lock(mu);
      order.push_back(name);
      threads.insert(std::this_thread::get_id());
      return err;
    };
    return c;
  }
};

// The log level is shared by the whole process. Restoring it in the destructor also covers a test
// that a failed ASSERT leaves early, so later tests keep their level.
class LogLevelGuard {
 public:
  explicit LogLevelGuard(log::LogLevel l) : saved_(log::CurrentLevel.load()) { log::CurrentLevel = l; }
  ~LogLevelGuard() { log::CurrentLevel = saved_; }

 private:
  log::LogLevel saved_;
};

// GoogleTest builds a new fixture for each test, so request logs, counts and injected faults start
// afresh.
class CorvaneTest : public ::testing::Test {
 protected:
  test::FakeCorvaneServer server_{test::FakeCorvaneServer::Options{.required_token = kToken}};
};

TEST_F(CorvaneTest, OpenAsksVersionThenIdentityAndLogsBoth) {
  LogLevelGuard level(log::LogLevel::Info);
  auto c = MustNew(ConfigFor(server_.URL()));
  testing::internal::CaptureStdout();
  ASSERT_FALSE(c->Open(Context::Background()));
  EXPECT_FALSE(c->Close());
  std::string out = testing::internal::GetCapturedStdout();

  auto log = server_.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method + " " + log[0].path, "GET /api/v1/version");
  EXPECT_EQ(log[1].method + " " + log[1].path, "GET /api/auth/users/me");
  for (const auto& r : log) EXPECT_EQ(r.HeaderValues("X-Corvane-Token"), std::vector<std::string>{kToken});
  EXPECT_THAT(out, HasSubstr("connect to `" + server_.URL() + "/api` ver 2.9.0\n"));
  EXPECT_THAT(out, HasSubstr("connect as fake-user (" + kEdge.String() + ")\n"));
  EXPECT_THAT(out, Not(HasSubstr(kToken)));
  EXPECT_FALSE(c->Failed().Done());
}

// A credential of another kind than the API token.
class OtherCredential final : public credential::Credential {
 public:
  std::string Header() const override { return "X-Edge-Key"; }
  std::string Token(const Context&, openapi::APIClient&) const override { return "edge-key"; }
};

TEST_F(CorvaneTest, IdentityOfAnotherCredentialIsAskedAsEdge) {
  test::FakeCorvaneServer open_server;
  Config cfg = ConfigFor(open_server.URL());
  cfg.Credential = std::make_shared<OtherCredential>();
  auto c = MustNew(cfg);
  ASSERT_FALSE(c->Open(Context::Background()));
  EXPECT_FALSE(c->Close());
  auto log = open_server.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].path, "/api/auth/edges/me");
  EXPECT_EQ(log[1].Header("X-Edge-Key"), "edge-key");
}

TEST_F(CorvaneTest, UnsupportedVersionEndsTheFailedContext) {
  struct Case {
    const char* version;
    bool unsupported;
  };
  for (Case v : {Case{"2.4.9", true}, Case{"abc", true}, Case{"2.5.0-rc.1+b7", true}, Case{"", true},
                 Case{"2.5.0", false}, Case{"v2.5", false}, Case{"2.5.0-rc.1", false}}) {
    SCOPED_TRACE(v.version);
    server_.Api().SetVersion(v.version);
    auto c = MustNew(ConfigFor(server_.URL()));
    ASSERT_FALSE(c->Open(Context::Background()));
    EXPECT_FALSE(c->Close());
    ASSERT_EQ(c->Failed().Done(), v.unsupported);
    if (v.unsupported) {
      EXPECT_EQ(c->Failed().Cause().Message(), std::string("required corvane api version is '2.5.0', but current "
                                                           "version is '") +
                                                   v.version + "'");
    }
  }
}

// A 4xx reply to the version inquiry refuses every later request too; one
// that may pass is dropped as before.
TEST_F(CorvaneTest, RefusedVersionInquiryEndsTheFailedContext) {
  struct Case {
    int status;
    std::string cause;  // empty: the client goes on
  };
  for (const Case& c : {Case{400, "version request refused: 400 Bad Request"},
                        Case{403, "version request refused: 403 Forbidden"}, Case{429, ""}, Case{408, ""}}) {
    SCOPED_TRACE(c.status);
    server_.ClearFaults();
    server_.InjectFault("GET", "/api/v1/version", test::Fault::Status(c.status, "<html>refused</html>"));
    auto client = MustNew(ConfigFor(server_.URL()));
    ASSERT_FALSE(client->Open(Context::Background()));
    EXPECT_FALSE(client->Close());
    ASSERT_EQ(client->Failed().Done(), !c.cause.empty());
    if (!c.cause.empty()) {
      EXPECT_EQ(client->Failed().Cause().Message(), "cannot use corvane server '" + server_.URL() + "': " + c.cause);
    }
  }
}

TEST_F(CorvaneTest, FailedInquiriesDoNotStopTheClient) {
  LogLevelGuard level(log::LogLevel::Info);
  server_.InjectFault("GET", "/api/v1/version", test::Fault::Status(500, "down"));
  server_.InjectFault("GET", "/api/auth/users/me", test::Fault::Status(401, "who?"));
  auto c = MustNew(ConfigFor(server_.URL()));
  testing::internal::CaptureStdout();
  ASSERT_FALSE(c->Open(Context::Background()));
  Probe probe;
  Error err = c->SyncCommand(probe.Get("after"));
  EXPECT_FALSE(c->Close());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(c->Failed().Done());
  EXPECT_THAT(out, Not(HasSubstr("version")));
  EXPECT_THAT(out, HasSubstr("failed connecting `" + server_.URL() + "/api`: GET /auth/users/me 401 who?\n"));
  EXPECT_EQ(probe.order, std::vector<std::string>{"after"});
}

TEST_F(CorvaneTest, CommandsRunInQueueOrderOnOneWorker) {
  auto c = MustNew(ConfigFor(server_.URL()));
  test::Fault slow = test::Fault::Delay(30ms);
  server_.InjectFault("GET", ".*", slow, test::FakeCorvaneServer::kAlways);
  ASSERT_FALSE(c->OpenWithInquire(Context::Background(), {}));
  Probe probe;
  std::vector<std::shared_ptr<command::GetMeasurement>> cmds;
  for (const char* name : {"a1", "a2", "a3", "s4", "a5", "s6"}) cmds.push_back(probe.Get(name));
  ASSERT_FALSE(c->AsyncCommand(cmds[0]));
  ASSERT_FALSE(c->AsyncCommand(cmds[1]));
  ASSERT_FALSE(c->AsyncCommand(cmds[2]));
  // A synchronous command waits for everything queued before it.
  EXPECT_TRUE(c->SyncCommand(cmds[3]));  // 404: unknown measurement
  EXPECT_EQ(probe.order.size(), 4u);
  ASSERT_FALSE(c->AsyncCommand(cmds[4]));
  EXPECT_TRUE(c->SyncCommand(cmds[5]));  // 404 as well
  EXPECT_FALSE(c->Close());

  EXPECT_EQ(probe.order, (std::vector<std::string>{"a1", "a2", "a3", "s4", "a5", "s6"}));
  ASSERT_EQ(probe.threads.size(), 1u);
  EXPECT_NE(*probe.threads.begin(), std::this_thread::get_id());
  auto log = server_.Requests();
  ASSERT_EQ(log.size(), cmds.size());
  for (size_t i = 0; i < cmds.size(); ++i) EXPECT_THAT(log[i].path, HasSubstr(cmds[i]->MeasurementUUID.String()));
  EXPECT_EQ(server_.MaxRequestsInFlight(), 1u);
  // Every request came on a connection of its own.
  EXPECT_EQ(server_.ConnectionCount(), cmds.size());
  std::set<uint64_t> connections;
  for (const auto& r : log) connections.insert(r.connection);
  EXPECT_EQ(connections.size(), cmds.size());
}

TEST_F(CorvaneTest, CloseRunsEverythingStillQueued) {
  server_.InjectFault("GET", ".*", test::Fault::Delay(40ms), test::FakeCorvaneServer::kAlways);
  auto c = MustNew(ConfigFor(server_.URL()));
  ASSERT_FALSE(c->OpenWithInquire(Context::Background(), {}));
  Probe probe;
  for (int i = 0; i < 12; ++i) ASSERT_FALSE(c->AsyncCommand(probe.Get(std::to_string(i))));  // more than the queue
  EXPECT_FALSE(c->Close());
  EXPECT_EQ(probe.order.size(), 12u);
  EXPECT_EQ(server_.RequestCount(), 12u);

  // After Close nothing more is taken.
  EXPECT_EQ(c->SyncCommand(probe.Get("late")).Message(), "corvane client is closed");
  EXPECT_EQ(c->AsyncCommand(probe.Get("late")).Message(), "corvane client is closed");
  auto fresh = MustNew(ConfigFor(server_.URL()));
  EXPECT_EQ(fresh->SyncCommand(probe.Get("early")).Message(), "corvane client is not open");
  EXPECT_EQ(probe.order.size(), 12u);
}

TEST_F(CorvaneTest, ServerErrorsAndOtherFailuresComeBackApart) {
  auto c = MustNew(ConfigFor(server_.URL()));
  ASSERT_FALSE(c->OpenWithInquire(Context::Background(), {}));
  for (int status : {500, 503, 429}) {
    server_.InjectFault("GET", ".*", test::Fault::Status(status));
    auto cmd = std::make_shared<command::GetVersion>();
    cmd->ResultHooker = [](const openapi::GetVersion200Response*, Error err) { return err; };
    Error err = c->SyncCommand(cmd);
    const auto* reply = As<command::CorvaneServerResponseError>(err);
    ASSERT_NE(reply, nullptr) << err.Message();
    EXPECT_EQ(reply->StatusCode, status);
  }
  EXPECT_FALSE(c->Close());

  // Refused: nobody listens any more.
  std::string gone;
  {
    test::FakeCorvaneServer short_lived;
    gone = short_lived.URL();
  }
  auto refused = MustNew(ConfigFor(gone));
  ASSERT_FALSE(refused->OpenWithInquire(Context::Background(), {}));
  auto cmd = std::make_shared<command::GetVersion>();
  cmd->ResultHooker = [](const openapi::GetVersion200Response*, Error err) { return err; };
  Error err = refused->SyncCommand(cmd);
  ASSERT_TRUE(err);
  EXPECT_EQ(As<command::CorvaneServerResponseError>(err), nullptr) << err.Message();
  EXPECT_FALSE(refused->Close());

  // Timed out: the request time-out ends a reply that does not come.
  Config cfg = ConfigFor(server_.URL());
  cfg.RequestTimeout = 300ms;
  auto slow = MustNew(cfg);
  server_.InjectFault("GET", ".*", test::Fault::Delay(5s));
  ASSERT_FALSE(slow->OpenWithInquire(Context::Background(), {}));
  auto start = Clock::now();
  err = slow->SyncCommand(cmd);
  EXPECT_LT(Clock::now() - start, 2s);
  ASSERT_TRUE(err);
  EXPECT_EQ(As<command::CorvaneServerResponseError>(err), nullptr) << err.Message();
  EXPECT_FALSE(slow->Close());
}

TEST_F(CorvaneTest, CancellationAbortsARequestInFlight) {
  server_.InjectFault("GET", ".*", test::Fault::Delay(10s), test::FakeCorvaneServer::kAlways);
  auto hooked = [](const openapi::GetVersion200Response*, Error err) { return err; };

  // The caller's own context.
  auto c = MustNew(ConfigFor(server_.URL()));
  ASSERT_FALSE(c->OpenWithInquire(Context::Background(), {}));
  auto [own, cancel_own] = WithCancel(Context::Background());
  std::jthread canceller([cancel = cancel_own] {
    std::this_thread::sleep_for(200ms);
    cancel();
  });
  auto cmd = std::make_shared<command::GetVersion>();
  cmd->ResultHooker = hooked;
  auto start = Clock::now();
  Error err = c->ContextIndependentSyncCommand(own, cmd);
  EXPECT_LT(Clock::now() - start, 1200ms);
  EXPECT_TRUE(Is(err, kErrCanceled)) << err.Message();
  EXPECT_FALSE(c->Close());

  // The context the client was opened with.
  auto [opened, cancel_opened] = WithCancel(Context::Background());
  auto d = MustNew(ConfigFor(server_.URL()));
  ASSERT_FALSE(d->OpenWithInquire(opened, {}));
  std::jthread canceller2([cancel = cancel_opened] {
    std::this_thread::sleep_for(200ms);
    cancel();
  });
  start = Clock::now();
  err = d->SyncCommand(cmd);
  EXPECT_LT(Clock::now() - start, 1200ms);
  EXPECT_TRUE(Is(err, kErrCanceled)) << err.Message();
  EXPECT_FALSE(d->Close());
}

TEST_F(CorvaneTest, TheTokenAppearsInNoOutput) {
  LogLevelGuard level(log::LogLevel::Trace);
  server_.InjectFault("GET", "/api/auth/users/me", test::Fault::Status(401, "bad token"));
  auto c = MustNew(ConfigFor(server_.URL()));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_FALSE(c->Open(Context::Background()));
  server_.InjectFault("GET", ".*/measurements/.*", test::Fault::Drop());
  Probe probe;
  Error dropped = c->SyncCommand(probe.Get("dropped"));
  EXPECT_FALSE(c->Close());
  std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, HasSubstr("corvane client do `*command.GetVersion` consume "));
  EXPECT_THAT(out, HasSubstr("corvane client do `*command.GetMeAsUser` consume "));
  EXPECT_THAT(out, Not(HasSubstr(kToken)));
  ASSERT_TRUE(dropped);
  EXPECT_THAT(dropped.Message(), Not(HasSubstr(kToken)));
}

class CorvaneTlsTest : public ::testing::Test {
 protected:
  // Must stay the first member: both certificates are written into this directory while the
  // members below are initialized, and it is destroyed after them.
  test::TempDir dir_;
  test::CertificateFiles server_cert_ = test::MakeSelfSignedCertificate(dir_.Path(), "server", "127.0.0.1");
  test::CertificateFiles client_cert_ = test::MakeSelfSignedCertificate(dir_.Path(), "client", "vantrel-client");
};

TEST_F(CorvaneTlsTest, SelfSignedServerPassesOnlyWhenSkippingTheCheck) {
  test::FakeCorvaneServer server(
      test::FakeCorvaneServer::Options{.tls = test::FakeCorvaneServer::Tls{.certificate = server_cert_.certificate,
                                                                           .private_key = server_cert_.private_key}});
  for (bool skip : {true, false}) {
    SCOPED_TRACE(skip);
    Config cfg = ConfigFor(server.URL());
    cfg.TLSSkipServerCertVerification = skip;
    auto c = MustNew(cfg);
    ASSERT_FALSE(c->OpenWithInquire(Context::Background(), {}));
    auto cmd = std::make_shared<command::GetVersion>();
    cmd->ResultHooker = [](const openapi::GetVersion200Response*, Error err) { return err; };
    Error err = c->SyncCommand(cmd);
    EXPECT_FALSE(c->Close());
    if (skip) {
      EXPECT_FALSE(err) << err.Message();
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(As<command::CorvaneServerResponseError>(err), nullptr);
    }
  }
}

TEST_F(CorvaneTlsTest, ClientCertificateReachesTheServer) {
  test::FakeCorvaneServer server(test::FakeCorvaneServer::Options{
      .tls = test::FakeCorvaneServer::Tls{.certificate = server_cert_.certificate,
                                          .private_key = server_cert_.private_key,
                                          .client_certificate = test::FakeCorvaneServer::ClientCertificate::kRequired,
                                          .client_ca = client_cert_.certificate}});
  Config cfg = ConfigFor(server.URL());
  cfg.TLSSkipServerCertVerification = true;
  cfg.TLSClientCertificate = client_cert_.certificate.string();
  cfg.TLSClientPrivateKey = client_cert_.private_key.string();
  auto c = MustNew(cfg);
  ASSERT_FALSE(c->OpenWithInquire(Context::Background(), {}));
  auto cmd = std::make_shared<command::GetVersion>();
  cmd->ResultHooker = [](const openapi::GetVersion200Response*, Error err) { return err; };
  Error err = c->SyncCommand(cmd);
  EXPECT_FALSE(c->Close());
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(server.LastClientCertificateSubject(), client_cert_.subject);
}

// Three ways to fail: no key path, a certificate file that does not exist, and a key belonging to
// another certificate. The error comes from NewCorvane itself, before a client exists, so the
// address is not contacted.
TEST_F(CorvaneTlsTest, AClientCertificateThatCannotBeLoadedIsAnError) {
  Config no_key = ConfigFor("https://127.0.0.1:1");
  no_key.TLSClientCertificate = client_cert_.certificate.string();
  Config missing = no_key;
  missing.TLSClientCertificate = (dir_ / "absent.crt").string();
  missing.TLSClientPrivateKey = client_cert_.private_key.string();
  Config wrong_key = no_key;
  wrong_key.TLSClientPrivateKey = server_cert_.private_key.string();
  for (const Config& cfg : {no_key, missing, wrong_key}) {
    auto c = NewCorvane(cfg);
    ASSERT_FALSE(c);
    EXPECT_THAT(c.error().Message(), HasSubstr("failed to load client certificate: "));
  }
}

}  // namespace
}  // namespace vantrel::corvane

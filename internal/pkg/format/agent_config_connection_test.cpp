/*
 * Tests the connection record from validation through merging to its journey in a context. Most
 * tests start from Valid(), change a field or two and compare the exact error text or the fields
 * left behind. The key-pair cases rely on paths that do not exist.
 */
#include "internal/pkg/format/agent_config_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/log/log.h"

namespace vantrel::format {
namespace {

using testing::HasSubstr;

constexpr const char* kProject = "0b7e9f3c-4a1d-4c2e-9f00-000000000001";
constexpr const char* kEdge = "0b7e9f3c-4a1d-4c2e-9f00-0000000000ed";

AgentConfigConnection Valid() {
  AgentConfigConnection c;
  c.ServerURL = "https://corvane.example";
  c.ProjectUUID = kProject;
  c.EdgeUUID = kEdge;
  c.ClientSecret = "edge-secret";
  return c;
}

// Success becomes the empty text, which the table below uses for a valid record.
std::string Text(const Error& e) { return e ? e.Message() : ""; }

TEST(ConnectionTest, ValidateReportsTheFirstFailure) {
  struct Case {
    const char* name;
    std::function<void(AgentConfigConnection&)> change;
    std::string err;
  };
  // The row "url before uuids" breaks two fields and expects the URL's error, which pins the order
  // of the checks. In the row before it, the trailing slash alone makes the URL invalid.
  const Case cases[] = {
      {"valid", [](auto&) {}, ""},
      {"url", [](auto& c) { c.ServerURL = "https://corvane.example/"; },
       "'https://corvane.example/' does not follow the rule for 'server_url' (non-empty)"},
      {"url before uuids", [](auto& c) { c.ServerURL = "", c.ProjectUUID = ""; },
       "'' does not follow the rule for 'server_url' (non-empty)"},
      {"project", [](auto& c) { c.ProjectUUID = "nope"; }, "'nope' does not follow the rule for 'project_uuid' (uuid)"},
      {"edge", [](auto& c) { c.EdgeUUID = ""; }, "'' does not follow the rule for 'edge_uuid' (uuid)"},
      {"key pair", [](auto& c) { c.TLSClientCertificate = "/missing/c.pem", c.TLSClientPrivateKey = "/missing/k.pem"; },
       "'/missing/c.pem', '/missing/k.pem' do not follow the rule for 'tls_client_certificate', "
       "'tls_client_private_key' (X.509 key pair file that encoded in PEM format)"},
  };
  for (const Case& c : cases) {
    AgentConfigConnection r = Valid();
    c.change(r);
    EXPECT_EQ(Text(r.Validate()), c.err) << c.name;
  }
}

TEST(ConnectionTest, RejectedKeyPairIsLoggedAtInfo) {
  AgentConfigConnection r = Valid();
  r.TLSClientCertificate = "/missing/c.pem";
  // The log goes to stdout, so the capture has to start before Validate runs.
  testing::internal::CaptureStdout();
  Error err = r.Validate();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(err);
  EXPECT_THAT(out, HasSubstr(" INFO ["));
  // The match stops after the path because the rest is the system's own wording of the failure.
  EXPECT_THAT(out, HasSubstr("]: reject certificate/private-key pair: invalid certificate: open /missing/c.pem: "));
  EXPECT_THAT(out, testing::Not(HasSubstr("edge-secret")));
}

TEST(ConnectionTest, SetNonEmptyTakesOnlyAValidResult) {
  AgentConfigConnection r = Valid();
  r.TLSClientCertificate = "";
  AgentConfigConnection other;
  other.ServerURL = "http://10.0.0.1:8080";
  other.ClientSecret = "new-secret";
  // Had this path been merged, Validate would have tried to load the file and the merge would have
  // failed.
  other.TLSClientCertificate = "/ignored.pem";
  other.TLSSkipServerCertVerification = true;
  ASSERT_FALSE(r.SetNonEmpty(other));
  EXPECT_EQ(r.ServerURL, "http://10.0.0.1:8080");
  EXPECT_EQ(r.ProjectUUID, kProject);
  EXPECT_EQ(r.ClientSecret, "new-secret");
  EXPECT_EQ(r.TLSClientCertificate, "");
  EXPECT_FALSE(r.TLSSkipServerCertVerification);

  // The new URL is valid by itself and is merged before the bad UUID is found, so the old URL
  // afterwards shows that the whole merge was dropped.
  AgentConfigConnection bad;
  bad.EdgeUUID = "bad";
  bad.ServerURL = "http://other";
  EXPECT_EQ(Text(r.SetNonEmpty(bad)), "'bad' does not follow the rule for 'edge_uuid' (uuid)");
  EXPECT_EQ(r.ServerURL, "http://10.0.0.1:8080");
  EXPECT_EQ(r.EdgeUUID, kEdge);
}

TEST(ConnectionTest, LoadFromContext) {
  AgentConfigConnection r = Valid();
  // A context without a record is a success that changes nothing.
  ASSERT_FALSE(r.LoadFromContext(Context::Background()));
  EXPECT_EQ(r.ServerURL, "https://corvane.example");

  AgentConfigConnection other;
  // The URL alone is enough here, since the UUIDs come from the receiving record.
  other.ServerURL = "http://from-context";
  Context ctx = ContextWithConnection(Context::Background(), other);
  ASSERT_FALSE(r.LoadFromContext(ctx));
  EXPECT_EQ(r.ServerURL, "http://from-context");
}

TEST(ConnectionTest, UuidsAsValues) {
  AgentConfigConnection r = Valid();
  EXPECT_EQ(r.ProjectUUIDAsUUID().String(), kProject);
  EXPECT_EQ(r.EdgeUUIDAsUUID().String(), kEdge);
  r.EdgeUUID = "";
  EXPECT_TRUE(r.EdgeUUIDAsUUID().IsNil());
  r.ProjectUUID = "bad";
  // EXPECT_EXIT runs the call in a child process, so the fatal exit with code 2 does not end the
  // test run.
  EXPECT_EXIT(r.ProjectUUIDAsUUID(), testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace vantrel::format

/*
 * Checks, merges and hands on the settings of one server connection. A record travels inside a
 * Context under a private key; LoadFromContext finds it there and passes it to SetNonEmpty, which
 * keeps the merged result only if Validate accepts it. The UUID accessors parse the stored text at
 * each call.
 */
#include "internal/pkg/format/agent_config_connection.h"

#include <any>

#include "internal/pkg/format/server_url.h"
#include "pkg/api/error.h"
#include "pkg/cert/key_pair.h"
#include "pkg/log/log.h"
#include "platform/fatal.h"

namespace vantrel::format {

namespace {

// The address of this object is the package's context key.
const char kConnectionKey = 0;

Uuid MustParse(const std::string& text) {
  if (text.empty()) return Uuid();
  Result<Uuid> u = Uuid::Parse(text);
  if (!u) Fatal(u.error().Message());
  return *u;
}

}  // namespace

Error AgentConfigConnection::Validate() const {
  if (ValidateServerURL(ServerURL)) {
    return api::NewValueDoesNotFollowTheRuleError(kServerUrlKey, ServerURL, "non-empty");
  }
  if (!Uuid::Parse(ProjectUUID)) return api::NewValueDoesNotFollowTheRuleError(kProjectUuidKey, ProjectUUID, "uuid");
  if (!Uuid::Parse(EdgeUUID)) return api::NewValueDoesNotFollowTheRuleError(kEdgeUuidKey, EdgeUUID, "uuid");
  if (!TLSClientCertificate.empty()) {
    if (Error err = cert::ValidateX509KeyPairFile(TLSClientCertificate, TLSClientPrivateKey)) {
      // The returned error names just the two paths and the rule, so the underlying reason is kept
      // in the log.
      log::I("reject certificate/private-key pair: ", err);
      return api::NewValuesDoNotFollowTheRuleError(
          {std::string(kTlsClientCertificateKey), std::string(kTlsClientPrivateKeyKey)},
          {TLSClientCertificate, TLSClientPrivateKey}, "X.509 key pair file that encoded in PEM format");
    }
  }
  return {};
}

Error AgentConfigConnection::SetNonEmpty(const AgentConfigConnection& other) {
  // Validity is judged on the merged whole: a record with a URL alone is accepted when this one
  // already holds both UUIDs.
  AgentConfigConnection next = *this;
  if (!other.ServerURL.empty()) next.ServerURL = other.ServerURL;
  if (!other.ProjectUUID.empty()) next.ProjectUUID = other.ProjectUUID;
  if (!other.EdgeUUID.empty()) next.EdgeUUID = other.EdgeUUID;
  if (!other.ClientSecret.empty()) next.ClientSecret = other.ClientSecret;
  if (Error err = next.Validate()) return err;
  *this = std::move(next);
  return {};
}

Error AgentConfigConnection::LoadFromContext(const Context& ctx) {
  const std::any* v = ctx.Value(&kConnectionKey);
  if (v == nullptr) return {};
  const auto* other = std::any_cast<AgentConfigConnection>(v);
  // The pointer form of any_cast gives null for another type instead of throwing, so such a value
  // counts as no record.
  if (other == nullptr) return {};
  return SetNonEmpty(*other);
}

Uuid AgentConfigConnection::ProjectUUIDAsUUID() const { return MustParse(ProjectUUID); }
Uuid AgentConfigConnection::EdgeUUIDAsUUID() const { return MustParse(EdgeUUID); }

Context ContextWithConnection(const Context& parent, AgentConfigConnection conn) {
  return WithValue(parent, &kConnectionKey, std::any(std::move(conn)));
}

}  // namespace vantrel::format

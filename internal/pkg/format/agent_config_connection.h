// The settings of one server connection of the edge agent, with their keys
// (the same in YAML and JSON) and, for four of them, environment variables.
#pragma once

#include <string>
#include <string_view>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/uuid.h"

namespace vantrel::format {

inline constexpr std::string_view kServerUrlKey = "server_url";
inline constexpr std::string_view kServerUrlEnv = "AGENT_CORVANE_SERVER_URL";
inline constexpr std::string_view kProjectUuidKey = "project_uuid";
inline constexpr std::string_view kProjectUuidEnv = "AGENT_CORVANE_PROJECT_UUID";
inline constexpr std::string_view kEdgeUuidKey = "edge_uuid";
inline constexpr std::string_view kEdgeUuidEnv = "AGENT_CORVANE_EDGE_UUID";
inline constexpr std::string_view kClientSecretKey = "client_secret";
inline constexpr std::string_view kClientSecretEnv = "AGENT_CORVANE_CLIENT_SECRET";
inline constexpr std::string_view kTlsClientCertificateKey = "tls_client_certificate";
inline constexpr std::string_view kTlsClientPrivateKeyKey = "tls_client_private_key";
inline constexpr std::string_view kTlsSkipServerCertVerificationKey = "tls_skip_server_cert_verification";

struct AgentConfigConnection {
  std::string ServerURL;
  std::string ProjectUUID;
  std::string EdgeUUID;
  std::string ClientSecret;  // a secret: never logged or shown
  std::string TLSClientCertificate;  // PEM certificate file
  std::string TLSClientPrivateKey;   // PEM private-key file
  bool TLSSkipServerCertVerification = false;

  // The first failure of: the server URL, the two UUIDs, and (when a client
  // certificate is set) the certificate and key files as a pair.
  Error Validate() const;
  // Takes the other record's non-empty URL, UUIDs and secret (not its TLS
  // settings) when the result is valid; else returns why and changes nothing.
  Error SetNonEmpty(const AgentConfigConnection& other);
  // SetNonEmpty with the record that ContextWithConnection put into the
  // context, if any.
  Error LoadFromContext(const Context& ctx);

  // The nil UUID for an empty text; a text that does not parse stops the
  // process (validate first).
  Uuid ProjectUUIDAsUUID() const;
  Uuid EdgeUUIDAsUUID() const;
};

// A child context that carries the record for LoadFromContext.
Context ContextWithConnection(const Context& parent, AgentConfigConnection conn);

}  // namespace vantrel::format

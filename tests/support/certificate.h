// Self-signed certificates for TLS tests, made in-process: a server
// certificate for the fake corvane server, or a client certificate that the
// fake server takes when it is its own client CA.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::test {

struct CertificateFiles {
  std::filesystem::path certificate{};  // PEM
  std::filesystem::path private_key{};  // PEM, readable by the owner only
  std::string subject{};                // RFC 2253 form, "CN=<common name>"
};

// Writes a new self-signed certificate for `common_name`, valid for the
// subject alternative names `alt_names` (OpenSSL's form) from a day ago for
// 30 days, and its new EC key as `<stem>.crt` and `<stem>.key` into `dir`.
// Throws std::runtime_error.
CertificateFiles MakeSelfSignedCertificate(const std::filesystem::path& dir, std::string_view stem,
                                           std::string_view common_name,
                                           std::string_view alt_names = "IP:127.0.0.1,DNS:localhost");

// Writes a copy of `certificate` into `dir` (created) under the name OpenSSL
// looks it up by in a directory of trusted certificates ("<subject
// hash>.0"); returns `dir`. Throws std::runtime_error.
std::filesystem::path WriteTrustDirectory(const std::filesystem::path& dir, const CertificateFiles& certificate);

}  // namespace vantrel::test

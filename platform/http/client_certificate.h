// A client certificate (chain) and its private key as PEM texts, loaded once
// by LoadClientCertificate (transport.h) and handed to every TLS handshake
// from memory. The key text is wiped when the object goes.
#pragma once

#include <string>

namespace vantrel::http {

class ClientCertificate {
 public:
  ClientCertificate(std::string cert_pem, std::string key_pem)
      : cert_pem_(std::move(cert_pem)), key_pem_(std::move(key_pem)) {}
  ~ClientCertificate();
  ClientCertificate(const ClientCertificate&) = delete;
  ClientCertificate& operator=(const ClientCertificate&) = delete;

  const std::string& CertPem() const { return cert_pem_; }
  const std::string& KeyPem() const { return key_pem_; }

 private:
  std::string cert_pem_;
  std::string key_pem_;
};

}  // namespace vantrel::http

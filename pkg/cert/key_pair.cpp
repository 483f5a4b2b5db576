#include "pkg/cert/key_pair.h"

#include <memory>

#include <openssl/err.h>
#include <openssl/x509.h>

#include "pkg/cert/pem.h"
#include "pkg/cert/private_key.h"
#include "pkg/cert/public_key_blob.h"
#include "platform/file.h"

namespace vantrel::cert {

namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

Error InvalidCertificate(const Error& cause) { return Errorf("invalid certificate: {}", cause); }

// The public-key blob of the certificate in the text's first PEM block.
Result<std::string> CertificateBlob(std::string_view cert_pem) {
  std::optional<PemBlock> block = DecodeFirstPem(cert_pem);
  if (!block) return Fail(Error::New("invalid PEM"));
  const unsigned char* p = reinterpret_cast<const unsigned char*>(block->bytes.data());
  const unsigned char* end = p + block->bytes.size();
  std::unique_ptr<X509, X509Free> x509(d2i_X509(nullptr, &p, static_cast<long>(block->bytes.size())));
  if (!x509 || p != end) return Fail(Error::New("malformed certificate"));
  long version = X509_get_version(x509.get()) + 1;
  if (version < 3) {
    return Fail(Errorf("certificate version {} is not supported, version 3 or higher is required", version));
  }
  EVP_PKEY* key = X509_get0_pubkey(x509.get());
  if (key == nullptr) return Fail(Error::New("unsupported public key"));
  return PublicKeyBlob(key);
}

}  // namespace

Error ValidateX509KeyPairFile(const std::string& cert_path, const std::string& key_path) {
  Result<std::string> cert = ReadFile(cert_path);
  if (!cert) return InvalidCertificate(cert.error());
  Result<std::string> key = ReadFile(key_path);
  if (!key) return Errorf("invalid private key: {}", key.error());
  return ValidateX509KeyPair(*cert, *key);
}

Error ValidateX509KeyPair(std::string_view cert_pem, std::string_view key_pem) {
  Result<std::string> key_blob = PrivateKeyPublicBlob(key_pem);
  if (!key_blob) return Errorf("invalid private key: {}", key_blob.error());
  Result<std::string> cert_blob = CertificateBlob(cert_pem);
  ERR_clear_error();
  if (!cert_blob) return InvalidCertificate(cert_blob.error());
  if (*cert_blob != *key_blob) return Error::New("invalid certificate/private-key pair");
  return {};
}

}  // namespace vantrel::cert

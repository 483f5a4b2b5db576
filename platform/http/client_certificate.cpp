/*
 * Loads a PEM certificate and its private key into one shared object after checking that they
 * belong together. Both texts are read whole and moved into that object first; OpenSSL then parses
 * them only as a check, and the parsed forms are freed on return. The caller therefore gets the
 * text of the files, including certificates after the first, which are not examined here.
 */
#include "platform/http/client_certificate.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/http/transport.h"

namespace vantrel::http {

namespace {

// Far above any real certificate chain or key; keeps a wrong path (a device,
// a huge file) from being read whole.
constexpr std::streamsize kMaxPemFile = 1 << 20;

// Asks for one byte more than the limit: a count of 1048577 means too large, while exactly 1048576
// is accepted. A shorter file sets the eof and fail bits, which is normal here, so only bad counts
// as a read error.
Result<std::string> ReadPemFile(const std::string& path, std::string_view what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(Errorf("cannot open {} file '{}': {}", what, path, std::strerror(errno)));
  std::string data(static_cast<size_t>(kMaxPemFile) + 1, '\0');
  in.read(data.data(), kMaxPemFile + 1);
  if (in.bad()) return Fail(Errorf("cannot read {} file '{}'", what, path));
  if (in.gcount() > kMaxPemFile) return Fail(Errorf("{} file '{}' is too large", what, path));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// Never ask for a passphrase: an encrypted key cannot be used unattended.
int NoPassphrase(char*, int, int, void*) { return -1; }

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// The BIO reads from data in place, so data must outlive it. The file size limit keeps the cast to
// int in range.
std::unique_ptr<BIO, BioFree> MemBio(const std::string& data) {
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
}

}  // namespace

ClientCertificate::~ClientCertificate() {
  // A plain memset just before the memory is freed could be optimized away; OPENSSL_cleanse is
  // not.
  if (!key_pem_.empty()) OPENSSL_cleanse(key_pem_.data(), key_pem_.size());
}

Result<std::shared_ptr<const ClientCertificate>> LoadClientCertificate(const std::string& cert_file,
                                                                       const std::string& key_file) {
  auto cert_pem = ReadPemFile(cert_file, "client certificate");
  if (!cert_pem) return Fail(cert_pem.error());
  auto key_pem = ReadPemFile(key_file, "client private key");
  if (!key_pem) return Fail(key_pem.error());
  // Built first so that the key text is wiped on every way out.
  auto loaded = std::make_shared<const ClientCertificate>(std::move(*cert_pem), std::move(*key_pem));

  auto cert_bio = MemBio(loaded->CertPem());
  // Reads the first certificate in the text, the one the private key has to match.
  std::unique_ptr<X509, X509Free> cert(
      cert_bio ? PEM_read_bio_X509(cert_bio.get(), nullptr, NoPassphrase, nullptr) : nullptr);
  if (!cert) {
    // The OpenSSL error queue belongs to the thread, and an entry left in it could be taken for
    // the failure of a later call.
    ERR_clear_error();
    return Fail(Errorf("client certificate file '{}' holds no PEM certificate", cert_file));
  }
  auto key_bio = MemBio(loaded->KeyPem());
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, NoPassphrase, nullptr) : nullptr);
  if (!key) {
    ERR_clear_error();
    return Fail(Errorf("client private key file '{}' holds no unencrypted PEM private key", key_file));
  }
  // Compares the public key in the certificate with the one that goes with the private key.
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    ERR_clear_error();
    return Fail(
        Errorf("client private key '{}' does not belong to the certificate '{}'", key_file, cert_file));
  }
  return loaded;
}

}  // namespace vantrel::http

/*
 * Creates an EC key and an X.509 certificate signed by that same key, and writes both as PEM.
 * MakeSelfSignedCertificate builds everything in memory and touches the disk after signing;
 * WriteTrustDirectory reads the certificate back from the path in the CertificateFiles it is
 * given. Both write through WritePem. The OpenSSL objects sit in unique_ptr types, so an exception
 * from Fail releases them.
 */
#include "tests/support/certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace vantrel::test {

namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("certificate: " + what); }

void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject because it signs itself. The value "hash" takes the
  // public key from this context, so the key must be set before that extension is added.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) Fail(std::string("extension ") + value);
}

// The mode is set on the open file before any content is written. `write` returns 1 on success, as
// the PEM_write functions do.
template <class Write>
void WritePem(const std::filesystem::path& path, mode_t mode, Write write) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) Fail("cannot write " + path.string());
  ::fchmod(::fileno(f), mode);
  bool ok = write(f) == 1;
  // fclose comes first in the condition so that the file is closed even after a failed write, and
  // an error while flushing is caught too.
  if (std::fclose(f) != 0 || !ok) Fail("cannot write " + path.string());
}

}  // namespace

CertificateFiles MakeSelfSignedCertificate(const std::filesystem::path& dir, std::string_view stem,
                                           std::string_view common_name, std::string_view alt_names) {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) Fail("key generation");
  CertPtr cert(X509_new());
  if (!cert) Fail("allocation");
  X509_set_version(cert.get(), X509_VERSION_3);
  uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // The shift clears the top bit, so the serial fits in 63 bits and its DER form needs no ninth,
  // leading zero byte.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  std::string cn(common_name);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                             0);
  // The issuer is a copy of the subject, so this must follow the CN entry or the two names would
  // differ.
  X509_set_issuer_name(cert.get(), name);
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), NID_subject_alt_name, std::string(alt_names).c_str());
  // The signature covers all the fields above, so nothing in the certificate may change after
  // this.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) Fail("signing");

  CertificateFiles files{dir / (std::string(stem) + ".crt"), dir / (std::string(stem) + ".key"), "CN=" + cn};
  WritePem(files.private_key, 0600, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  WritePem(files.certificate, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  return files;
}

std::filesystem::path WriteTrustDirectory(const std::filesystem::path& dir, const CertificateFiles& certificate) {
  FILE* in = std::fopen(certificate.certificate.c_str(), "r");
  if (in == nullptr) Fail("cannot read " + certificate.certificate.string());
  CertPtr cert(PEM_read_X509(in, nullptr, nullptr, nullptr));
  std::fclose(in);
  if (!cert) Fail("no certificate in " + certificate.certificate.string());
  std::filesystem::create_directories(dir);
  // The hash is padded to eight hex digits: 0x1a2b3c gives 001a2b3c.0. The suffix is fixed, so a
  // certificate with the same subject replaces the earlier file.
  std::filesystem::path name = dir / fmt::format("{:08x}.0", X509_subject_name_hash(cert.get()));
  WritePem(name, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  return dir;
}

}  // namespace vantrel::test

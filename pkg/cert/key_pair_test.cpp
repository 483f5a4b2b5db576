#include "pkg/cert/key_pair.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "pkg/cert/ssh_wire.h"

namespace vantrel::cert {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::shared_ptr<EVP_PKEY>;

Key Share(EVP_PKEY* k) { return Key(k, KeyFree{}); }

Key NewDsaKey() {
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
  EVP_PKEY* params = nullptr;
  EVP_PKEY_paramgen_init(pctx);
  EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx, 1024);
  EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pctx, 160);
  EVP_PKEY_paramgen(pctx, &params);
  EVP_PKEY_CTX_free(pctx);
  EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new(params, nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_keygen_init(kctx);
  EVP_PKEY_keygen(kctx, &key);
  EVP_PKEY_CTX_free(kctx);
  EVP_PKEY_free(params);
  return Share(key);
}

// Keys are slow to make: each kind once for the whole suite.
const Key& Rsa() {
  static Key k = Share(EVP_RSA_gen(2048));
  return k;
}
const Key& Rsa2() {
  static Key k = Share(EVP_RSA_gen(2048));
  return k;
}
const Key& P256() {
  static Key k = Share(EVP_EC_gen("P-256"));
  return k;
}
const Key& P384() {
  static Key k = Share(EVP_EC_gen("P-384"));
  return k;
}
const Key& P224() {
  static Key k = Share(EVP_EC_gen("P-224"));
  return k;
}
const Key& Ed() {
  static Key k = Share(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  return k;
}
const Key& Dsa() {
  static Key k = NewDsaKey();
  return k;
}

std::string Drain(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

// A self-signed certificate of the key; version is 1 or 3.
std::string CertPem(const Key& key, int version = 3) {
  X509* x = X509_new();
  X509_set_version(x, version - 1);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("edge"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509_set_pubkey(x, key.get());
  bool ed = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519;
  EXPECT_GT(X509_sign(x, key.get(), ed ? nullptr : EVP_sha256()), 0);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  X509_free(x);
  return Drain(bio);
}

std::string Pkcs8Pem(const Key& key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return Drain(bio);
}

// "RSA PRIVATE KEY", "EC PRIVATE KEY" or "DSA PRIVATE KEY"; encrypted with a
// passphrase when asked.
std::string TraditionalPem(const Key& key, bool encrypted = false) {
  BIO* bio = BIO_new(BIO_s_mem());
  static char pass[] = "secret";
  PEM_write_bio_PrivateKey_traditional(bio, key.get(), encrypted ? EVP_aes_128_cbc() : nullptr,
                                       encrypted ? reinterpret_cast<unsigned char*>(pass) : nullptr,
                                       encrypted ? 6 : 0, nullptr, nullptr);
  return Drain(bio);
}

std::string Base64Lines(const std::string& bytes) {
  std::string b64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  b64.resize(static_cast<size_t>(n));
  std::string out;
  for (size_t i = 0; i < b64.size(); i += 70) out += b64.substr(i, 70) + "\n";
  return out;
}

std::string RawPublic(const Key& key) {
  unsigned char raw[32];
  size_t len = sizeof raw;
  EVP_PKEY_get_raw_public_key(key.get(), raw, &len);
  return std::string(reinterpret_cast<char*>(raw), len);
}

std::string RawPrivate(const Key& key) {
  unsigned char raw[32];
  size_t len = sizeof raw;
  EVP_PKEY_get_raw_private_key(key.get(), raw, &len);
  return std::string(reinterpret_cast<char*>(raw), len);
}

std::string EcPoint(const Key& key) {
  unsigned char buf[200];
  size_t len = 0;
  EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, buf, sizeof buf, &len);
  return std::string(reinterpret_cast<char*>(buf), len);
}

// An openssh-key-v1 file as ssh-keygen writes it, for an Ed25519 or a P-256
// key.
std::string OpenSshPem(const Key& key, std::string cipher = "none") {
  bool ed = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519;
  SshWriter pub;
  SshWriter priv;
  priv.Uint32(0x12345678);
  priv.Uint32(0x12345678);
  if (ed) {
    pub.String("ssh-ed25519");
    pub.String(RawPublic(key));
    priv.String("ssh-ed25519");
    priv.String(RawPublic(key));
    priv.String(RawPrivate(key) + RawPublic(key));
  } else {
    pub.String("ecdsa-sha2-nistp256");
    pub.String("nistp256");
    pub.String(EcPoint(key));
    priv.String("ecdsa-sha2-nistp256");
    priv.String("nistp256");
    priv.String(EcPoint(key));
    BIGNUM* d = nullptr;
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d);
    std::string mag(static_cast<size_t>(BN_num_bytes(d)), '\0');
    BN_bn2bin(d, reinterpret_cast<unsigned char*>(mag.data()));
    BN_free(d);
    priv.Mpint(mag);
  }
  priv.String("user@host");
  std::string section = priv.Bytes();
  for (char i = 1; section.size() % 8 != 0; ++i) section += i;
  SshWriter file;
  file.String(cipher);
  file.String(cipher == "none" ? "none" : "bcrypt");
  file.String("");
  file.Uint32(1);
  file.String(pub.Bytes());
  file.String(section);
  std::string body = std::string("openssh-key-v1\0", 15) + file.Bytes();
  return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + Base64Lines(body) + "-----END OPENSSH PRIVATE KEY-----\n";
}

std::string Text(const Error& err) { return err ? err.Message() : "<nil>"; }

TEST(KeyPairTest, MatchingPairsOfEveryKeyFormPass) {
  struct Case {
    const char* name;
    std::string cert;
    std::string key;
  };
  const Case cases[] = {
      {"rsa pkcs1", CertPem(Rsa()), TraditionalPem(Rsa())},
      {"rsa pkcs8", CertPem(Rsa()), Pkcs8Pem(Rsa())},
      {"p256 sec1", CertPem(P256()), TraditionalPem(P256())},
      {"p384 pkcs8", CertPem(P384()), Pkcs8Pem(P384())},
      {"ed25519 pkcs8", CertPem(Ed()), Pkcs8Pem(Ed())},
      {"dsa", CertPem(Dsa()), TraditionalPem(Dsa())},
      {"openssh ed25519", CertPem(Ed()), OpenSshPem(Ed())},
      {"openssh p256", CertPem(P256()), OpenSshPem(P256())},
      {"text around the blocks", "junk\n" + CertPem(Rsa()) + CertPem(P256()),
       "comment line\n" + TraditionalPem(Rsa())},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ValidateX509KeyPair(c.cert, c.key)), "<nil>") << c.name;
}

TEST(KeyPairTest, FailuresAndTheirOrder) {
  const std::string rsa_cert = CertPem(Rsa());
  struct Case {
    const char* name;
    std::string cert;
    std::string key;
    std::string want;  // exact text, or a prefix ending in ": "
  };
  const Case cases[] = {
      {"other pair's key", rsa_cert, TraditionalPem(Rsa2()), "invalid certificate/private-key pair"},
      {"other kind of key", rsa_cert, Pkcs8Pem(P256()), "invalid certificate/private-key pair"},
      {"version 1", CertPem(Rsa(), 1), TraditionalPem(Rsa()),
       "invalid certificate: certificate version 1 is not supported, version 3 or higher is required"},
      {"no certificate block", "not a pem", TraditionalPem(Rsa()), "invalid certificate: invalid PEM"},
      {"certificate not DER", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
       TraditionalPem(Rsa()), "invalid certificate: "},
      {"certificate key on P-224", CertPem(P224()), TraditionalPem(Rsa()), "invalid certificate: "},
      {"both bad: key reported", "not a pem", "not a pem either", "invalid private key: "},
      {"encrypted key before bad certificate", "not a pem", TraditionalPem(Rsa(), true), "invalid private key: "},
      {"key on P-224", CertPem(P224()), Pkcs8Pem(P224()), "invalid private key: "},
      {"openssh with passphrase", CertPem(Ed()), OpenSshPem(Ed(), "aes256-ctr"), "invalid private key: "},
      {"certificate as the key", rsa_cert, rsa_cert, "invalid private key: "},
  };
  for (const Case& c : cases) {
    std::string got = Text(ValidateX509KeyPair(c.cert, c.key));
    if (c.want.ends_with(": ")) {
      EXPECT_THAT(got, StartsWith(c.want)) << c.name;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

TEST(KeyPairTest, FilesAreReadWhole) {
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "key_pair_files";
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  std::string cert = write("cert.pem", CertPem(P256()));
  std::string key = write("key.pem", TraditionalPem(P256()));
  std::string missing = (dir / "missing.pem").string();
  EXPECT_EQ(Text(ValidateX509KeyPairFile(cert, key)), "<nil>");
  EXPECT_EQ(Text(ValidateX509KeyPairFile(missing, key)),
            "invalid certificate: open " + missing + ": no such file or directory");
  EXPECT_EQ(Text(ValidateX509KeyPairFile(cert, missing)),
            "invalid private key: open " + missing + ": no such file or directory");
  EXPECT_EQ(Text(ValidateX509KeyPairFile(cert, dir.string())),
            "invalid private key: read " + dir.string() + ": is a directory");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantrel::cert

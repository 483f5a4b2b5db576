#include "pkg/cert/private_key.h"

#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "pkg/cert/openssh_key.h"
#include "pkg/cert/pem.h"
#include "pkg/cert/public_key_blob.h"

namespace vantrel::cert {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct P8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// One DER structure that fills the whole input.
KeyPtr ParseTypeSpecific(int type, const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* end = p + der.size();
  KeyPtr key(d2i_PrivateKey(type, nullptr, &p, static_cast<long>(der.size())));
  if (key && p != end) key.reset();
  return key;
}

KeyPtr ParsePkcs8(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* end = p + der.size();
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8Free> info(
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size())));
  if (!info || p != end) return nullptr;
  return KeyPtr(EVP_PKCS82PKEY(info.get()));
}

bool Encrypted(const PemBlock& block) {
  auto it = block.headers.find("Proc-Type");
  return it != block.headers.end() && it->second.find("ENCRYPTED") != std::string::npos;
}

Result<std::string> BlobOfBlock(const PemBlock& block) {
  if (Encrypted(block)) return Fail(Error::New("encrypted private keys are not supported"));
  if (block.type == "OPENSSH PRIVATE KEY") return OpenSshPrivateKeyBlob(block.bytes);

  KeyPtr key;
  const char* form = nullptr;
  if (block.type == "RSA PRIVATE KEY") {
    key = ParseTypeSpecific(EVP_PKEY_RSA, block.bytes);
    form = "PKCS #1";
  } else if (block.type == "EC PRIVATE KEY") {
    key = ParseTypeSpecific(EVP_PKEY_EC, block.bytes);
    form = "SEC 1 EC";
  } else if (block.type == "DSA PRIVATE KEY") {
    key = ParseTypeSpecific(EVP_PKEY_DSA, block.bytes);
    form = "DSA";
  } else if (block.type == "PRIVATE KEY") {
    key = ParsePkcs8(block.bytes);
    form = "PKCS #8";
  } else {
    return Fail(Errorf("unsupported PEM block type \"{}\"", block.type));
  }
  if (!key) return Fail(Errorf("malformed {} private key", form));
  return PublicKeyBlob(key.get());
}

}  // namespace

Result<std::string> PrivateKeyPublicBlob(std::string_view pem_text) {
  std::optional<PemBlock> block = DecodeFirstPem(pem_text);
  if (!block) return Fail(Error::New("no PEM block found"));
  Result<std::string> blob = BlobOfBlock(*block);
  ERR_clear_error();
  return blob;
}

}  // namespace vantrel::cert

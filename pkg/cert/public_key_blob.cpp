#include "pkg/cert/public_key_blob.h"

#include <memory>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include "pkg/cert/ssh_wire.h"

namespace vantrel::cert {

namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct GroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};

Result<std::string> BnParam(EVP_PKEY* key, const char* name) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return Fail(Error::New(std::string("key has no parameter ") + name));
  std::unique_ptr<BIGNUM, BnFree> bn(raw);
  std::string out(static_cast<size_t>(BN_num_bytes(bn.get())), '\0');
  BN_bn2bin(bn.get(), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

struct Curve {
  int nid;
  const char* ssh_name;
  const char* openssl_name;
};
constexpr Curve kCurves[] = {
    {NID_X9_62_prime256v1, "nistp256", "prime256v1"},
    {NID_secp384r1, "nistp384", "secp384r1"},
    {NID_secp521r1, "nistp521", "secp521r1"},
};

Result<std::string> MpintsBlob(EVP_PKEY* key, std::string_view type, std::initializer_list<const char*> params) {
  SshWriter w;
  w.String(type);
  for (const char* p : params) {
    Result<std::string> v = BnParam(key, p);
    if (!v) return Fail(v.error());
    w.Mpint(*v);
  }
  return w.Bytes();
}

}  // namespace

Result<std::string> EcdsaPublicKeyBlob(std::string_view ssh_curve, std::string_view point) {
  const Curve* curve = nullptr;
  for (const Curve& c : kCurves) {
    if (ssh_curve == c.ssh_name) curve = &c;
  }
  if (curve == nullptr) return Fail(Error::New("only P-256, P-384 and P-521 EC keys are supported"));
  std::unique_ptr<EC_GROUP, GroupFree> group(EC_GROUP_new_by_curve_name(curve->nid));
  std::unique_ptr<EC_POINT, PointFree> p(group ? EC_POINT_new(group.get()) : nullptr);
  if (!p || EC_POINT_oct2point(group.get(), p.get(), reinterpret_cast<const unsigned char*>(point.data()),
                               point.size(), nullptr) != 1) {
    ERR_clear_error();
    return Fail(Error::New("invalid EC point"));
  }
  size_t n = EC_POINT_point2oct(group.get(), p.get(), POINT_CONVERSION_UNCOMPRESSED, nullptr, 0, nullptr);
  std::string uncompressed(n, '\0');
  if (n == 0 || EC_POINT_point2oct(group.get(), p.get(), POINT_CONVERSION_UNCOMPRESSED,
                                   reinterpret_cast<unsigned char*>(uncompressed.data()), n, nullptr) != n) {
    ERR_clear_error();
    return Fail(Error::New("invalid EC point"));
  }
  SshWriter w;
  w.String(std::string("ecdsa-sha2-") + curve->ssh_name);
  w.String(curve->ssh_name);
  w.String(uncompressed);
  return w.Bytes();
}

Result<std::string> PublicKeyBlob(EVP_PKEY* key) {
  Result<std::string> blob;
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
      blob = MpintsBlob(key, "ssh-rsa", {OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_N});
      break;
    case EVP_PKEY_DSA:
      blob = MpintsBlob(key, "ssh-dss",
                        {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G, OSSL_PKEY_PARAM_PUB_KEY});
      break;
    case EVP_PKEY_EC: {
      char group[64] = {};
      size_t group_len = 0;
      if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &group_len) != 1) {
        blob = Fail(Error::New("EC key without a named curve"));
        break;
      }
      const char* ssh_curve = "";
      for (const Curve& c : kCurves) {
        if (std::string_view(group, group_len) == c.openssl_name) ssh_curve = c.ssh_name;
      }
      size_t len = 0;
      if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &len) != 1) {
        blob = Fail(Error::New("EC key without a public point"));
        break;
      }
      std::string point(len, '\0');
      if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, reinterpret_cast<unsigned char*>(point.data()),
                                          len, &len) != 1) {
        blob = Fail(Error::New("EC key without a public point"));
        break;
      }
      point.resize(len);
      blob = EcdsaPublicKeyBlob(ssh_curve, point);
      break;
    }
    case EVP_PKEY_ED25519: {
      unsigned char raw[32];
      size_t len = sizeof raw;
      if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != sizeof raw) {
        blob = Fail(Error::New("invalid Ed25519 key"));
        break;
      }
      SshWriter w;
      w.String("ssh-ed25519");
      w.String(std::string_view(reinterpret_cast<const char*>(raw), len));
      blob = w.Bytes();
      break;
    }
    default:
      blob = Fail(Error::New("unsupported key type"));
  }
  ERR_clear_error();
  return blob;
}

}  // namespace vantrel::cert

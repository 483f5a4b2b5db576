#include "pkg/cert/openssh_key.h"

#include "pkg/cert/public_key_blob.h"
#include "pkg/cert/ssh_wire.h"

namespace vantrel::cert {

namespace {

constexpr std::string_view kMagic{"openssh-key-v1\0", 15};

Error Malformed() { return Error::New("malformed OpenSSH key"); }

// The public blob from the type-specific fields of the private section.
Result<std::string> KeyBlob(std::string_view type, SshReader& r) {
  SshWriter w;
  w.String(type);
  if (type == "ssh-rsa") {
    auto n = r.Mpint();
    auto e = r.Mpint();
    auto d = r.Mpint();
    auto iqmp = r.Mpint();
    auto p = r.Mpint();
    auto q = r.Mpint();
    if (!n || !e || !d || !iqmp || !p || !q || n->empty() || e->empty()) return Fail(Malformed());
    w.Mpint(*e);
    w.Mpint(*n);
    return w.Bytes();
  }
  if (type == "ssh-dss") {
    auto p = r.Mpint();
    auto q = r.Mpint();
    auto g = r.Mpint();
    auto y = r.Mpint();
    auto x = r.Mpint();
    if (!p || !q || !g || !y || !x) return Fail(Malformed());
    for (auto v : {*p, *q, *g, *y}) w.Mpint(v);
    return w.Bytes();
  }
  if (type == "ssh-ed25519") {
    auto pub = r.String();
    auto priv = r.String();
    if (!pub || !priv || pub->size() != 32 || priv->size() != 64 || priv->substr(32) != *pub) {
      return Fail(Error::New("invalid Ed25519 key"));
    }
    w.String(*pub);
    return w.Bytes();
  }
  if (type.starts_with("ecdsa-sha2-")) {
    auto curve = r.String();
    auto point = r.String();
    auto d = r.Mpint();
    if (!curve || !point || !d) return Fail(Malformed());
    if (type.substr(11) != *curve) return Fail(Error::New("EC key type does not match its curve"));
    return EcdsaPublicKeyBlob(*curve, *point);
  }
  return Fail(Error::New("unsupported key type"));
}

}  // namespace

Result<std::string> OpenSshPrivateKeyBlob(std::string_view data) {
  if (!data.starts_with(kMagic)) return Fail(Error::New("invalid openssh private key format"));
  SshReader r(data.substr(kMagic.size()));
  auto cipher = r.String();
  auto kdf = r.String();
  auto kdf_options = r.String();
  auto count = r.Uint32();
  auto public_key = r.String();
  auto private_section = r.String();
  if (!cipher || !kdf || !kdf_options || !count || !public_key || !private_section) return Fail(Malformed());
  if (*cipher != "none" || *kdf != "none") return Fail(Error::New("passphrase-protected keys are not supported"));
  if (*count != 1) return Fail(Error::New("multi-key files are not supported"));

  SshReader p(*private_section);
  auto check1 = p.Uint32();
  auto check2 = p.Uint32();
  auto type = p.String();
  if (!check1 || !check2 || *check1 != *check2 || !type) return Fail(Malformed());
  Result<std::string> blob = KeyBlob(*type, p);
  if (!blob) return blob;
  auto comment = p.String();
  if (!comment) return Fail(Malformed());
  // Padding is 1, 2, 3, ... up to the cipher's block size.
  std::string_view pad = p.Rest();
  for (size_t i = 0; i < pad.size(); ++i) {
    if (static_cast<uint8_t>(pad[i]) != i + 1) return Fail(Error::New("padding not as expected"));
  }
  return blob;
}

}  // namespace vantrel::cert

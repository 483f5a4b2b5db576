// The canonical form of a public key in which a certificate's key and a
// private key's public half are compared: the SSH public-key blob (RFC 4253,
// 5656, 8709) of RSA, DSA, ECDSA on P-256, P-384 or P-521, and Ed25519 keys.
#pragma once

#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "platform/error.h"

namespace vantrel::cert {

// The blob of the key's public half; other key kinds and curves fail.
Result<std::string> PublicKeyBlob(EVP_PKEY* key);

// The blob of an ECDSA key given as a curve name of the SSH form
// ("nistp256", "nistp384", "nistp521") and an encoded point, which must lie
// on that curve.
Result<std::string> EcdsaPublicKeyBlob(std::string_view ssh_curve, std::string_view point);

}  // namespace vantrel::cert

// Reads the private key of a PEM text for the key-pair check.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel::cert {

// The public-key blob of the key in the text's first PEM block: "RSA PRIVATE
// KEY" (PKCS #1), "PRIVATE KEY" (PKCS #8), "EC PRIVATE KEY" (SEC 1), "DSA
// PRIVATE KEY" or an unencrypted "OPENSSH PRIVATE KEY"; the key must be RSA,
// ECDSA on P-256, P-384 or P-521, Ed25519 or DSA. Encrypted blocks fail.
Result<std::string> PrivateKeyPublicBlob(std::string_view pem_text);

}  // namespace vantrel::cert

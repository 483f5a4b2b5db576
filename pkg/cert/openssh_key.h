// Reads the body of an "OPENSSH PRIVATE KEY" block (the openssh-key-v1
// format) without a passphrase, giving the public-key blob of its key.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel::cert {

// The SSH public-key blob of the one unencrypted RSA, DSA, ECDSA (P-256,
// P-384, P-521) or Ed25519 key in the data.
Result<std::string> OpenSshPrivateKeyBlob(std::string_view data);

}  // namespace vantrel::cert

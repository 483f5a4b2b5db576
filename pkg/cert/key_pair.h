// The check that a PEM client certificate and a PEM private key belong
// together, run before an upload uses them for TLS.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace vantrel::cert {

// Reads both files and checks them; a read failure is "invalid certificate:
// ..." or "invalid private key: ...".
Error ValidateX509KeyPairFile(const std::string& cert_path, const std::string& key_path);

// The key is checked first ("invalid private key: ..."), then the
// certificate ("invalid certificate: ...", version 3 or higher), then that
// their public keys are the same ("invalid certificate/private-key pair").
Error ValidateX509KeyPair(std::string_view cert_pem, std::string_view key_pem);

}  // namespace vantrel::cert

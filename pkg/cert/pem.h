// Decoding of PEM blocks ("-----BEGIN TYPE-----", optional "Key: value"
// headers, base64 body, "-----END TYPE-----"). Malformed blocks are passed
// over, as common PEM readers do.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cert {

struct PemBlock {
  std::string type;
  std::map<std::string, std::string> headers;
  std::string bytes;  // the decoded body
};

// The first well-formed block of the text, or none.
std::optional<PemBlock> DecodeFirstPem(std::string_view text);

}  // namespace vantrel::cert

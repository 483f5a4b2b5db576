// The server's API version.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class GetVersion200Response final : public MappedNullable {
 public:
  // Starts as empty text, so a default-built reply looks the same as one with an empty version.
  std::string Version;

  OPENAPI_REQUIRED(GetVersion200Response, std::string, Version)

  OPENAPI_MODEL(GetVersion200Response)
};

}  // namespace vantrel::openapi

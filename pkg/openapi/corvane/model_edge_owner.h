// The owner of an edge.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class EdgeOwner final : public MappedNullable {
 public:
  std::string UserUuid;

  OPENAPI_REQUIRED(EdgeOwner, std::string, UserUuid)

  OPENAPI_MODEL(EdgeOwner)
};

}  // namespace vantrel::openapi

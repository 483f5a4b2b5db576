// One e-mail address of a user.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class UserEmail final : public MappedNullable {
 public:
  // Starts at 0 so that a default-made object has a defined id; 0 alone therefore doesn't show
  // that an id was read.
  int64_t Id = 0;
  std::string Address;
  bool Verified = false;
  Time CreatedAt;
  Time UpdatedAt;

  OPENAPI_REQUIRED(UserEmail, int64_t, Id)
  OPENAPI_REQUIRED(UserEmail, std::string, Address)
  OPENAPI_REQUIRED(UserEmail, bool, Verified)
  OPENAPI_REQUIRED(UserEmail, Time, CreatedAt)
  OPENAPI_REQUIRED(UserEmail, Time, UpdatedAt)

  OPENAPI_MODEL(UserEmail)
};

}  // namespace vantrel::openapi

// The password state of a user.
#pragma once

#include "pkg/openapi/corvane/model.h"

namespace vantrel::openapi {

class UserPassword final : public MappedNullable {
 public:
  // Starts at 0, which looks the same as a reported count of no attempts.
  int64_t AttemptCount = 0;
  bool IsTemporary = false;
  // Independent of IsTemporary as far as the type goes: the flag can be true while no text is
  // held, so test this member itself.
  std::optional<std::string> TemporaryPassword;
  Time LastAttemptAt;
  std::optional<Time> ExpiredAt;
  Time CreatedAt;
  Time UpdatedAt;

  OPENAPI_REQUIRED(UserPassword, int64_t, AttemptCount)
  OPENAPI_REQUIRED(UserPassword, bool, IsTemporary)
  OPENAPI_OPTIONAL(UserPassword, std::string, TemporaryPassword)
  OPENAPI_REQUIRED(UserPassword, Time, LastAttemptAt)
  OPENAPI_OPTIONAL(UserPassword, Time, ExpiredAt)
  OPENAPI_REQUIRED(UserPassword, Time, CreatedAt)
  OPENAPI_REQUIRED(UserPassword, Time, UpdatedAt)

  OPENAPI_MODEL(UserPassword)
};

}  // namespace vantrel::openapi

// The user that a token belongs to.
#pragma once

#include "pkg/openapi/corvane/model.h"
#include "pkg/openapi/corvane/model_user_email.h"
#include "pkg/openapi/corvane/model_user_password.h"

namespace vantrel::openapi {

class User final : public MappedNullable {
 public:
  std::string Uuid;
  std::string Name;
  std::string Nickname;
  // The flags start as false because a plain bool has no defined value in a default-made object.
  bool Disabled = false;
  std::string Description;
  bool IsSuper = false;
  // Unset and empty are different states: check for a value before looping, as with Roles below.
  std::optional<std::vector<UserEmail>> Emails;
  Time LastSignInAt;
  std::optional<std::vector<std::string>> Roles;
  // Held by value, so a User contains a password state even before anything is read; its own
  // optional members tell what was given.
  UserPassword Password;
  Time CreatedAt;
  Time UpdatedAt;

  OPENAPI_REQUIRED(User, std::string, Uuid)
  OPENAPI_REQUIRED(User, std::string, Name)
  OPENAPI_REQUIRED(User, std::string, Nickname)
  OPENAPI_REQUIRED(User, bool, Disabled)
  OPENAPI_REQUIRED(User, std::string, Description)
  OPENAPI_REQUIRED(User, bool, IsSuper)
  OPENAPI_REQUIRED_LIST(User, UserEmail, Emails)
  OPENAPI_REQUIRED(User, Time, LastSignInAt)
  OPENAPI_REQUIRED_LIST(User, std::string, Roles)
  OPENAPI_REQUIRED(User, UserPassword, Password)
  OPENAPI_REQUIRED(User, Time, CreatedAt)
  OPENAPI_REQUIRED(User, Time, UpdatedAt)

  OPENAPI_MODEL(User)
};

}  // namespace vantrel::openapi

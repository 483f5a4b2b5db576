/*
 * Defines the JSON table of the password state nested in User.
 */
#include "pkg/openapi/corvane/model_user_password.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

// Only the temporary password and the expiry are optional, matching the std::optional members; the
// other entries map to plain ones that hold a value at any time.
OPENAPI_DEFINE_MODEL(UserPassword, Required("attempt_count", &UserPassword::AttemptCount),
                     Required("is_temporary", &UserPassword::IsTemporary),
                     Optional("temporary_password", &UserPassword::TemporaryPassword),
                     Required("last_attempt_at", &UserPassword::LastAttemptAt),
                     Optional("expired_at", &UserPassword::ExpiredAt), Required("created_at", &UserPassword::CreatedAt),
                     Required("updated_at", &UserPassword::UpdatedAt))

}  // namespace vantrel::openapi

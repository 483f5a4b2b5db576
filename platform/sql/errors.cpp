/*
 * Builds the runtime's errors with typed payloads and classifies errors by those payloads, never
 * by their text. SqliteErrorOf makes the payload whose extended code IsConstraintError later
 * switches on.
 */
#include "platform/sql/errors.h"

#include <sqlite3.h>

namespace vantrel::sqlrt {

Error NewNotFoundError() { return Error::WithPayload(NotFoundError{}, "record not found"); }

Error NewConstraintError(std::string message) { return Error::WithPayload(ConstraintError{}, std::move(message)); }

bool IsConstraintError(const Error& err) {
  if (As<ConstraintError>(err)) return true;
  const SqliteError* e = As<SqliteError>(err);
  if (!e) return false;
  // The extended code is needed here: the primary code is SQLITE_CONSTRAINT for a NOT NULL failure
  // as well.
  switch (e->extended_code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_FOREIGNKEY:
    case SQLITE_CONSTRAINT_CHECK:
      return true;
    default:
      return false;
  }
}

bool IsNotFound(const Error& err) { return As<NotFoundError>(err) != nullptr; }

Error SqliteErrorOf(sqlite3* db, int rc) {
  // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
  // 2067 & 0xFF = 19, SQLITE_CONSTRAINT.
  SqliteError payload{rc & 0xFF, rc};
  std::string text;
  if (db != nullptr) {
    payload.extended_code = sqlite3_extended_errcode(db);
    payload.code = payload.extended_code & 0xFF;
    text = sqlite3_errmsg(db);
    // The connection's last error can be older than `rc` when the failure
    // happened outside a call that records it.
    if (payload.code != (rc & 0xFF)) {
      payload = SqliteError{rc & 0xFF, rc};
      text = sqlite3_errstr(rc);
    }
  } else {
    text = sqlite3_errstr(rc);
  }
  return Error::WithPayload(payload, std::move(text));
}

}  // namespace vantrel::sqlrt

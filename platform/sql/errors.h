// Classification of the runtime's errors: failures reported by SQLite carry
// a SqliteError payload; the runtime's own constraint and not-found reports
// carry ConstraintError and NotFoundError. Callers test them with
// IsConstraintError and IsNotFound instead of reading texts.
#pragma once

#include <string>

#include "platform/error.h"

struct sqlite3;

namespace vantrel::sqlrt {

// The payload of every error that SQLite reported; the error's text is
// sqlite3_errmsg of the failing call ("UNIQUE constraint failed: t.a").
struct SqliteError {
  int code = 0;           // primary result code, e.g. SQLITE_CONSTRAINT
  int extended_code = 0;  // e.g. SQLITE_CONSTRAINT_UNIQUE
};

// The payload of a constraint violation found by the runtime itself (an
// edge target that is missing or already linked elsewhere).
struct ConstraintError {};

// The payload of the runtime's not-found report (an update of one row
// whose id has no row).
struct NotFoundError {};

// "record not found" with a NotFoundError payload.
Error NewNotFoundError();
// `message` with a ConstraintError payload.
Error NewConstraintError(std::string message);

// True for failed UNIQUE, PRIMARY KEY, FOREIGN KEY and CHECK constraints
// reported by SQLite, and for the runtime's own ConstraintError. A failed
// NOT NULL constraint is not a constraint error.
bool IsConstraintError(const Error& err);
// True when the runtime reported that the row was not found.
bool IsNotFound(const Error& err);

// The error of the last failed call on `db` whose result code was `rc`:
// sqlite3_errmsg as text (sqlite3_errstr(rc) when no connection exists),
// with a SqliteError payload.
Error SqliteErrorOf(sqlite3* db, int rc);

}  // namespace vantrel::sqlrt

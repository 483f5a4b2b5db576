// Opening the SQLite store of a database: one SQLite store opens at a time in
// the whole process (its open may migrate and back-fill a large file).
#pragma once

#include "pkg/db/sqlite/database.h"
#include "platform/context.h"
#include "platform/error.h"

namespace vantrel::app::uploader {

// Opens the store while holding the process-wide lock and returns Open's
// error; the lock is released as soon as Open returns.
Error synchronousOpenDB(const Context& ctx, sqlite::Database& db);

}  // namespace vantrel::app::uploader

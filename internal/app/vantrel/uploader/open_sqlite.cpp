#include "internal/app/vantrel/uploader/open_sqlite.h"

#include <mutex>

namespace vantrel::app::uploader {

namespace {

std::mutex open_mu;  // serialises the opening of SQLite stores

}  // namespace

Error synchronousOpenDB(const Context& ctx, sqlite::Database& db) {
  std::lock_guard lock(open_mu);
  return db.Open(ctx);
}

}  // namespace vantrel::app::uploader

/*
 * Lends out prepared statements by their text. Acquire marks an entry as in use, and the text can
 * be shared again only after Release. The map owns the entries while lru_ points into them, so
 * both are changed together.
 */
#include "platform/sql/statement_cache.h"

#include <climits>

#include "platform/sql/errors.h"

namespace vantrel::sqlrt {

bool IsBlankSql(std::string_view tail) {
  for (char c : tail) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != ';') return false;
  }
  return true;
}

Result<StatementCache::Handle> StatementCache::Acquire(sqlite3* db, std::string_view sql) {
  auto it = entries_.find(sql);
  if (it != entries_.end() && !it->second.in_use) {
    Entry& e = it->second;
    e.in_use = true;
    lru_.splice(lru_.begin(), lru_, e.lru);
    ++hits_;
    return Handle{e.stmt, {}, &e};
  }
  if (sql.size() > static_cast<size_t>(INT_MAX)) return Fail(Error::New("sqlrt: statement text too long"));
  // The map holds one entry per text, so a text already in use gets a one-off statement.
  const bool cacheable = it == entries_.end();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), cacheable ? SQLITE_PREPARE_PERSISTENT : 0,
                                    &stmt, &tail);
  ++prepares_;
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Fail(SqliteErrorOf(db, rc));
  }
  std::string_view rest = sql.substr(static_cast<size_t>(tail - sql.data()));
  if (stmt == nullptr || !cacheable || !IsBlankSql(rest)) return Handle{stmt, rest, nullptr};
  auto [pos, inserted] = entries_.emplace(std::string(sql), Entry{});
  Entry& e = pos->second;
  e.stmt = stmt;
  e.in_use = true;
  // Map nodes stay put on a rehash, so this pointer and the one in lru_ remain valid.
  e.key = &pos->first;
  lru_.push_front(&e);
  e.lru = lru_.begin();
  Evict();
  return Handle{stmt, {}, &e};
}

void StatementCache::Release(const Handle& handle) {
  if (handle.stmt == nullptr) return;
  sqlite3_reset(handle.stmt);
  if (handle.entry == nullptr) {
    sqlite3_finalize(handle.stmt);
    return;
  }
  sqlite3_clear_bindings(handle.stmt);
  // Cleared before Evict, so that this entry can itself be dropped.
  handle.entry->in_use = false;
  Evict();
}

void StatementCache::Evict() {
  auto it = lru_.end();
  while (entries_.size() > capacity_ && it != lru_.begin()) {
    --it;
    Entry* e = *it;
    // Entries in use are skipped, so the cache may exceed its capacity until they are released.
    if (e->in_use) continue;
    sqlite3_finalize(e->stmt);
    it = lru_.erase(it);
    entries_.erase(entries_.find(std::string_view(*e->key)));
  }
}

void StatementCache::Clear() {
  for (auto& [key, e] : entries_) sqlite3_finalize(e.stmt);
  entries_.clear();
  lru_.clear();
}

}  // namespace vantrel::sqlrt

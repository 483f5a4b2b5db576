// The prepared statements of one SQLite connection, keyed by their text and
// kept up to a bound (least recently used go first). A statement whose text
// is in use already (a statement run from inside a query's row callback)
// gets a fresh one that is finalised after its use. Internal to the SQLite
// driver; used only by the holder of the connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include "platform/error.h"

namespace vantrel::sqlrt {

class StatementCache {
 public:
  struct Entry;

  // A statement ready to bind; `tail` is the text after the first statement
  // (empty or blank for a single statement). Handles of cached statements
  // point at their entry; fresh ones have none.
  struct Handle {
    sqlite3_stmt* stmt = nullptr;
    std::string_view tail;
    Entry* entry = nullptr;
  };

  explicit StatementCache(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  ~StatementCache() { Clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The statement for `sql` on `db`: a cached one when its text is known
  // and not in use, else a new one (kept when the text is one statement).
  // An empty or blank text gives a null statement.
  Result<Handle> Acquire(sqlite3* db, std::string_view sql);
  // Resets the statement and clears its bindings (finalises a fresh one).
  void Release(const Handle& handle);
  // Finalises every cached statement.
  void Clear();

  size_t Size() const { return entries_.size(); }
  // Counters; read from any thread.
  int64_t Prepares() const { return prepares_.load(std::memory_order_relaxed); }
  int64_t Hits() const { return hits_.load(std::memory_order_relaxed); }

  struct Entry {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
    std::list<Entry*>::iterator lru;
    const std::string* key = nullptr;
  };

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  void Evict();

  size_t capacity_;
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
  std::list<Entry*> lru_;  // most recently used first
  std::atomic<int64_t> prepares_{0};
  std::atomic<int64_t> hits_{0};
};

// True when `tail` holds nothing but blanks and semicolons.
bool IsBlankSql(std::string_view tail);

}  // namespace vantrel::sqlrt

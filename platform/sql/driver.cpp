/*
 * Reads the current row of a SQLite statement through the sqlite3_column functions and defines the
 * two errors shared by drivers and transactions. Row keeps no copy: each accessor asks the
 * statement again.
 */
#include "platform/sql/driver.h"

#include <sqlite3.h>

namespace vantrel::sqlrt {

const Error kErrTxDone = Error::New("sqlrt: transaction has already been committed or rolled back");
const Error kErrDriverClosed = Error::New("sqlrt: database is closed");

int Row::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string_view Row::ColumnName(int i) const {
  const char* name = sqlite3_column_name(stmt_, i);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

Row::Kind Row::Type(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
      return Kind::kInteger;
    case SQLITE_FLOAT:
      return Kind::kFloat;
    case SQLITE_TEXT:
      return Kind::kText;
    case SQLITE_BLOB:
      return Kind::kBlob;
    default:
      return Kind::kNull;
  }
}

int64_t Row::Int64(int i) const { return sqlite3_column_int64(stmt_, i); }

double Row::Double(int i) const { return sqlite3_column_double(stmt_, i); }

// The text call comes first because it may convert the value; the byte count then measures the
// converted text. Taking the length from it keeps embedded NUL characters.
std::string_view Row::Text(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  const int n = sqlite3_column_bytes(stmt_, i);
  return p != nullptr ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}

// SQLite gives a null pointer for a zero-length blob too, so only Type tells it from NULL.
std::string_view Row::Blob(int i) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  const int n = sqlite3_column_bytes(stmt_, i);
  return p != nullptr ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}

}  // namespace vantrel::sqlrt

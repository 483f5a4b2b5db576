/*
 * Opens a database file in its own temporary directory through the runtime's driver. Statement
 * errors become test failures, while a failed open throws, as there is then no driver to use.
 */
#include "tests/support/sqlite_test_db.h"

#include <stdexcept>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/go_text.h"

namespace vantrel::test {

sqlrt::SqliteOptions SqliteTestDb::DefaultOptions() {
  sqlrt::SqliteOptions options;
  options.pragmas = {"PRAGMA foreign_keys = ON"};
  return options;
}

SqliteTestDb::SqliteTestDb(std::string_view file_name, sqlrt::SqliteOptions options)
    : dir_("vantrel-sqlite"), file_(dir_ / file_name) {
  auto driver = sqlrt::OpenSqlite(file_.string(), std::move(options));
  if (!driver) throw std::runtime_error(driver.error().Message());
  driver_ = std::move(*driver);
}

void SqliteTestDb::Exec(std::string_view sql, const sqlrt::Args& args) const {
  auto res = driver_->Exec(Context::Background(), sql, args);
  // ADD_FAILURE records the error without stopping the test, so the statements after it still run.
  if (!res) ADD_FAILURE() << sql << ": " << res.error().Message();
}

std::vector<std::string> SqliteTestDb::Rows(std::string_view sql, const sqlrt::Args& args) const {
  std::vector<std::string> rows;
  Error err = driver_->Query(Context::Background(), sql, args, [&](const sqlrt::Row& row) -> Error {
    std::string line;
    for (int i = 0; i < row.ColumnCount(); ++i) {
      if (i > 0) line += '|';
      switch (row.Type(i)) {
        case sqlrt::Row::Kind::kNull:
          line += "NULL";
          break;
        case sqlrt::Row::Kind::kInteger:
          line += fmt::format("{}", row.Int64(i));
          break;
        case sqlrt::Row::Kind::kFloat:
          line += go_text::FormatFloat(row.Double(i));
          break;
        case sqlrt::Row::Kind::kText:
          line += row.Text(i);
          break;
        case sqlrt::Row::Kind::kBlob: {
          line += "x'";
          // Two digits for each byte keep the text unambiguous: bytes 1 and 255 give x'01ff'.
          for (unsigned char c : row.Blob(i)) line += fmt::format("{:02x}", c);
          line += "'";
          break;
        }
      }
    }
    rows.push_back(std::move(line));
    return {};
  });
  // Rows read before the error are still returned.
  if (err) ADD_FAILURE() << sql << ": " << err.Message();
  return rows;
}

std::vector<std::string> SqliteTestDb::Schema() const {
  return Rows("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
}

}  // namespace vantrel::test

// A SQLite file in a temporary directory of its own with the SQL runtime's
// driver over it (foreign keys enforced, as the store sets them), plus
// helpers that fail the running test on an error and show rows as text.
//
//   test::SqliteTestDb db;
//   db.Exec("CREATE TABLE t (a integer)");
//   EXPECT_EQ(db.Rows("SELECT a FROM t"), (std::vector<std::string>{"1"}));
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/driver.h"
#include "platform/sql/sqlite_driver.h"
#include "tests/support/temp_dir.h"

namespace vantrel::test {

class SqliteTestDb {
 public:
  // "PRAGMA foreign_keys = ON" and the driver's defaults otherwise.
  static sqlrt::SqliteOptions DefaultOptions();

  explicit SqliteTestDb(std::string_view file_name = "test.db", sqlrt::SqliteOptions options = DefaultOptions());

  sqlrt::Driver& Driver() const { return *driver_; }
  const std::shared_ptr<sqlrt::Driver>& Shared() const { return driver_; }
  const std::filesystem::path& File() const { return file_; }
  const TempDir& Dir() const { return dir_; }

  // Runs the statement(s); an error fails the test.
  void Exec(std::string_view sql, const sqlrt::Args& args = {}) const;
  // The rows, each as its columns' texts joined by "|": integers in
  // decimal, floats in Go's shortest form, texts as they are, blobs as
  // x'hex', NULL as NULL. An error fails the test.
  std::vector<std::string> Rows(std::string_view sql, const sqlrt::Args& args = {}) const;
  // The schema text of the file: every "type name sql" row of sqlite_master.
  std::vector<std::string> Schema() const;

 private:
  TempDir dir_;
  std::filesystem::path file_;
  std::shared_ptr<sqlrt::Driver> driver_;
};

}  // namespace vantrel::test

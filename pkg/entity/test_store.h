// For the entity layer's tests: a SQLite file in a temporary directory with
// foreign keys on, reached through the runtime's SQLite driver, and short
// forms of running a statement and reading a text column.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/context.h"
#include "platform/sql/driver.h"
#include "platform/sql/scan.h"
#include "platform/sql/sqlite_driver.h"
#include "tests/support/temp_dir.h"

namespace vantrel::entity::testing {

class TestStore {
 public:
  TestStore() : path_((dir_ / "store.db").string()) {
    auto d = sqlrt::OpenSqlite(path_, {.pragmas = {"PRAGMA foreign_keys = ON"}});
    if (!d) ADD_FAILURE() << d.error().Message();
    driver = *d;
  }

  const std::string& Path() const { return path_; }

  // Runs a statement; a failure fails the test.
  void Exec(std::string_view sql, const sqlrt::Args& args = {}) const {
    auto r = driver->Exec(Context::Background(), sql, args);
    if (!r) ADD_FAILURE() << sql << ": " << r.error().Message();
  }
  // The statement's error, or none.
  Error TryExec(std::string_view sql, const sqlrt::Args& args = {}) const {
    auto r = driver->Exec(Context::Background(), sql, args);
    return r ? Error() : r.error();
  }
  // The first column of every row, as text (NULL as "NULL").
  std::vector<std::string> Texts(std::string_view sql, const sqlrt::Args& args = {}) const {
    std::vector<std::optional<std::string>> out;
    if (Error err = sqlrt::ScanSlice(Context::Background(), *driver, sql, args, out)) {
      ADD_FAILURE() << sql << ": " << err.Message();
    }
    std::vector<std::string> texts;
    for (auto& t : out) texts.push_back(t ? *t : "NULL");
    return texts;
  }
  // The schema text of the file, for comparing before and after.
  std::vector<std::string> SchemaText() const {
    return Texts("SELECT type || ' ' || name || ': ' || coalesce(sql, '') FROM sqlite_master ORDER BY name");
  }

  std::shared_ptr<sqlrt::Driver> driver;

 private:
  test::TempDir dir_{"vantrel-entity"};
  std::string path_;
};

}  // namespace vantrel::entity::testing

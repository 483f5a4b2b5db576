// The migration entry of an entity client: brings the file behind its driver
// up to the four table definitions, or writes the plan instead.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/sql/driver.h"
#include "platform/sql/migrate.h"

namespace vantrel::migrate {

inline constexpr std::string_view kErrorPrefix = "entity/migrate: ";

class Schema {
 public:
  explicit Schema(std::shared_ptr<sqlrt::Driver> drv) : drv_(std::move(drv)) {}

  // Creates or migrates the four tables on the driver.
  Error Create(const Context& ctx, const sqlrt::MigrateOptions& options = {}) const;
  // Writes every planned statement to `w` instead of running it.
  Error WriteTo(const Context& ctx, std::ostream& w, const sqlrt::MigrateOptions& options = {}) const;

  const std::shared_ptr<sqlrt::Driver>& Driver() const { return drv_; }

 private:
  std::shared_ptr<sqlrt::Driver> drv_;
};

// Runs the migrator on the schema's driver over `tables`. A migrator that
// cannot be built for the driver (a dialect other than sqlite3) fails with
// "entity/migrate: " and the cause, touching nothing; the migrator's own
// error is returned unchanged.
Error Create(const Context& ctx, const Schema& schema, const std::vector<const sqlrt::Table*>& tables,
             const sqlrt::MigrateOptions& options = {});

}  // namespace vantrel::migrate

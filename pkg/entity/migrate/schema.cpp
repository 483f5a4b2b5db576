/*
 * Checks the driver's dialect first, then hands the table definitions to the SQL layer, either to
 * run the migration or to produce its text. Both paths share the check, so a foreign dialect stops
 * before any migration work.
 */
#include "pkg/entity/migrate/schema.h"

#include <string>

#include <fmt/format.h>

#include "pkg/entity/migrate/tables.h"
#include "platform/go_text.h"

namespace vantrel::migrate {
namespace {

// The migrator exists for SQLite only.
Error CheckDialect(const sqlrt::Driver& drv) {
  const std::string dialect = drv.Dialect();
  if (dialect == sqlrt::kDialectSqlite) return {};
  return Errorf("{}{}", kErrorPrefix, Error::New(fmt::format("unsupported dialect {}", go_text::Quote(dialect))));
}

}  // namespace

Error Create(const Context& ctx, const Schema& schema, const std::vector<const sqlrt::Table*>& tables,
             const sqlrt::MigrateOptions& options) {
  if (Error err = CheckDialect(*schema.Driver())) return err;
  return sqlrt::Migrate(ctx, *schema.Driver(), tables, options);
}

Error Schema::Create(const Context& ctx, const sqlrt::MigrateOptions& options) const {
  // The qualifier selects the free function; a bare Create would find this member.
  return migrate::Create(ctx, *this, Tables(), options);
}

Error Schema::WriteTo(const Context& ctx, std::ostream& w, const sqlrt::MigrateOptions& options) const {
  if (Error err = CheckDialect(*drv_)) return err;
  // The plan is collected in full first, so a failed planning step writes nothing to the stream.
  std::string plan;
  if (Error err = sqlrt::WriteMigration(ctx, *drv_, Tables(), options, &plan)) return err;
  w << plan;
  if (!w) return Errorf("{}writing the migration plan failed", kErrorPrefix);
  return {};
}

}  // namespace vantrel::migrate

#include "platform/sql/migrate.h"

namespace vantrel::sqlrt {

namespace {
const Error kStub = Error::New("sqlrt: migration not implemented yet");
}

std::string_view ColumnType(FieldType) { return "text"; }
Error Migrate(const Context&, Driver&, const std::vector<const Table*>&, const MigrateOptions&) { return kStub; }
Error WriteMigration(const Context&, Driver&, const std::vector<const Table*>&, const MigrateOptions&, std::string*) { return kStub; }

}  // namespace vantrel::sqlrt

// The table definitions the migration brings a store file up to, one per
// entity, made from the entities' descriptors and handed over in the order of
// their table names (base_times, chunks, measurements, sequences). Fixed
// data, complete (foreign keys pointing at their tables) before anyone sees
// them, never changed afterwards.
#pragma once

#include <string_view>
#include <vector>

#include "platform/sql/migrate.h"

namespace vantrel::migrate {

// The definition of the table of that name, or null.
const sqlrt::Table* TableOf(std::string_view name);

// Every definition in migration order.
const std::vector<const sqlrt::Table*>& Tables();

}  // namespace vantrel::migrate

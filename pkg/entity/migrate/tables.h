// The four table definitions the migration brings a store file up to, in the
// order the migration takes them: base_times, chunks, measurements,
// sequences. Fixed data, complete (foreign keys pointing at their tables)
// before anyone sees them, never changed afterwards.
#pragma once

#include <vector>

#include "platform/sql/migrate.h"

namespace vantrel::migrate {

const sqlrt::Table& BaseTimesTable();
const sqlrt::Table& ChunksTable();
const sqlrt::Table& MeasurementsTable();
const sqlrt::Table& SequencesTable();

// The four definitions in migration order.
const std::vector<const sqlrt::Table*>& Tables();

}  // namespace vantrel::migrate

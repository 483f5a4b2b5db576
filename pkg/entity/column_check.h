// The column check of the entities' tables and the ascending ordering option that
// uses it: an ordering by a column its table lacks records a validation error
// on the selector, so the query fails with it instead of running.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vantrel::sqlrt {
class Selector;
}

namespace vantrel::entity {

// No error when `table` is the table of an entity and its column test
// admits `column`; "unknown column %q for table %q" or "unknown table %q" otherwise.
// The map of tables is built once per process, on first use.
Error checkColumn(std::string_view table, std::string_view column);

// Ascending ordering by each column in turn, qualified by the selector's
// table. A column that fails checkColumn is recorded on the selector as a
// ValidationError (Name: the column; text: "entity: " and the check's error);
// the ordering term is appended in either case.
std::function<void(sqlrt::Selector&)> CheckedAsc(std::vector<std::string> columns);

}  // namespace vantrel::entity

// Column orders for the text-table encoder.
#pragma once

#include <string>
#include <vector>

#include "pkg/encoding/recode/column.h"

namespace vantrel::recode {

// Puts the columns named in `names` first, in the order of that list; the
// other columns follow in the order they had. A strict ordering, so the
// same rows always give the same column order.
Sorter SpecificOrderSorterBuilder(std::vector<std::string> names);

}  // namespace vantrel::recode

/*
 * Accepts any statement and reports success without looking at it.
 */
#include "pkg/db/blank/executer.h"

namespace vantrel::blank {

Error Executer::Exec(const Context&, std::string_view, const std::vector<std::any>&) { return {}; }

}  // namespace vantrel::blank

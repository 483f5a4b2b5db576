// Console clearing before each redraw of the result table.
#pragma once

namespace vantrel::cli {

// Clears the console when standard output is a terminal; redirected output
// is left as it is. A failure to clear is not reported: the next table is
// printed all the same.
void Clear();

}  // namespace vantrel::cli

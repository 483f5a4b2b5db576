// A cap on the C library's malloc arenas, set once at start before any
// thread runs: by default every thread that allocates may get an arena of its
// own, which costs resident memory and buys nothing for this tool's few
// threads. A no-op where the C library has no such setting.
#pragma once

namespace vantrel {

void CapMallocArenas();

}  // namespace vantrel

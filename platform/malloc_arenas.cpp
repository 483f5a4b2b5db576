#include "platform/malloc_arenas.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantrel {

namespace {
// The main arena and one more, so that the request workers and the stage
// workers do not all queue on one lock.
constexpr int kArenaMax = 2;
}  // namespace

void CapMallocArenas() {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, kArenaMax);
#endif
}

}  // namespace vantrel

#include "platform/memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace nemta::platform {

void releaseFreeMemory() {
#if defined(__GLIBC__)
  // Also the free pages inside the heaps of every thread, not only the top.
  malloc_trim(0);
#endif
}

}  // namespace nemta::platform

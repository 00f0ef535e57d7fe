#include <cstddef>  // brings in the C library's own definitions, __GLIBC__ among them

#include "platform/memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace nemta::platform {

void returnLargeBlocksAtOnce() {
#if defined(__GLIBC__)
  // Setting the threshold turns off its growth: glibc raises it to the size
  // of every large block freed, after which such blocks come from the heap
  // and its fragments stay resident.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void releaseFreeMemory() {
#if defined(__GLIBC__)
  // Also the free pages inside the heaps of every thread, not only the top.
  malloc_trim(0);
#endif
}

}  // namespace nemta::platform

#include <malloc.h>

#include "platform/memory.hpp"

namespace nemta::platform {

void returnLargeBlocksAtOnce() {
  // The process heap hands blocks this large to the system by itself.
}

void releaseFreeMemory() {
  _heapmin();
}

}  // namespace nemta::platform

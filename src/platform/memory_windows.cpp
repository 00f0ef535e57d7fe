#include <malloc.h>

#include "platform/memory.hpp"

namespace nemta::platform {

void releaseFreeMemory() {
  _heapmin();
}

}  // namespace nemta::platform

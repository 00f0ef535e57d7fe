// Giving memory back to the system.
#pragma once

namespace nemta::platform {

// Returns the allocator's free pages to the system, after a large piece of
// data has been replaced; the allocator would otherwise keep them for good.
void releaseFreeMemory();

}  // namespace nemta::platform

// Giving memory back to the system.
#pragma once

namespace nemta::platform {

// Large blocks (a long list's body, its vectors) are taken from the system
// and given back on release instead of staying with the allocator, which
// would otherwise keep them for good after the first: called once at start.
void returnLargeBlocksAtOnce();

// Returns the allocator's free pages to the system, after a large piece of
// data has been replaced; the allocator would otherwise keep them for good.
void releaseFreeMemory();

}  // namespace nemta::platform

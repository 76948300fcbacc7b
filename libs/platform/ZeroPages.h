#pragma once
// Memory straight from the system: it arrives zeroed, and a page holds physical
// memory only once it is written, so a large pool or work area that is mostly
// unused costs address space, not resident memory.

#include <cstddef>

namespace platform {

// `size` bytes of zeroed, page-aligned memory; null when the system refuses.
void* mapZeroPages(size_t size);
// Gives the pages back to the system; null is ignored. `size` as mapped.
void unmapZeroPages(void* address, size_t size);
// Asks for the whole large pages inside the range to be backed by large
// pages where the system offers them: memory walked block after block in
// small pieces far apart (thousands of voices' records and sample blocks)
// otherwise misses the address cache on nearly every piece. Pages written
// before the advice stay as they are; nothing else changes.
void adviseLargePages(void* address, size_t size);

} // namespace platform

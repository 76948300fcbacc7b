#include "platform/MallocArenas.h"

#include <malloc.h>

namespace platform {

void shareOneMallocArena()
{
    // A refusal leaves the library's default, which only costs memory.
    mallopt(M_ARENA_MAX, 1);
}

} // namespace platform

#include "platform/PageProtection.h"

#include <sys/mman.h>

namespace platform {

bool protectPages(void* address, size_t size, PageAccess access)
{
    const int protection = access == PageAccess::kReadExecute ? PROT_READ | PROT_EXEC : PROT_READ | PROT_WRITE;
    if (size == 0 || ::mprotect(address, size, protection) != 0)
        return false;
    if (access == PageAccess::kReadExecute)
        // Code written through the data side reaches the instruction side.
        __builtin___clear_cache(static_cast<char*>(address), static_cast<char*>(address) + size);
    return true;
}

} // namespace platform

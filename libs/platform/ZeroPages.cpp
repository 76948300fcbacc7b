#include "platform/ZeroPages.h"

#include <sys/mman.h>

namespace platform {

void* mapZeroPages(size_t size)
{
    if (size == 0)
        return nullptr;
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

void unmapZeroPages(void* address, size_t size)
{
    if (address != nullptr && size != 0)
        ::munmap(address, size);
}

} // namespace platform

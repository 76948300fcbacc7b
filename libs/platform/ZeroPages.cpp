/*
 * Wraps the kernel's anonymous mappings; the caller keeps the size, since unmapping needs it
 * again.
 */
#include "platform/ZeroPages.h"

#include <sys/mman.h>
#include <cstdint>

namespace platform {

void* mapZeroPages(size_t size)
{
    if (size == 0)
        return nullptr;
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

void adviseLargePages(void* address, size_t size)
{
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    // The start rounds up and the end down, so 0x600000 bytes at 0x201000 advise 0x400000 to
    // 0x800000; a range without a whole large page is skipped.
    const auto begin = (reinterpret_cast<uintptr_t>(address) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(address) + size) & ~(kLargePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void unmapZeroPages(void* address, size_t size)
{
    if (address != nullptr && size != 0)
        ::munmap(address, size);
}

} // namespace platform

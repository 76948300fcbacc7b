#include "platform/MemoryLock.h"

#include <algorithm>
#include <cerrno>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

uint64_t fromRlim(rlim_t value)
{
    return value == RLIM_INFINITY ? kUnlimitedMemoryLock : static_cast<uint64_t>(value);
}

} // namespace

size_t pageSize()
{
    static const size_t size = [] {
        const long value = sysconf(_SC_PAGESIZE);
        return value > 0 ? static_cast<size_t>(value) : size_t{4096};
    }();
    return size;
}

uint64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * pageSize();
}

bool lockMemory(const void* address, size_t size)
{
    if (address == nullptr || size == 0)
        return false;
    return mlock(address, size) == 0;
}

bool lockMemoryOnFault(const void* address, size_t size)
{
    if (address == nullptr || size == 0)
        return false;
    if (mlock2(address, size, MLOCK_ONFAULT) == 0)
        return true;
    return (errno == ENOSYS || errno == EINVAL) && mlock(address, size) == 0;
}

bool unlockMemory(const void* address, size_t size)
{
    if (address == nullptr || size == 0)
        return false;
    return munlock(address, size) == 0;
}

bool memoryLockLimit(MemoryLockLimit& limit)
{
    rlimit value{};
    if (getrlimit(RLIMIT_MEMLOCK, &value) != 0)
        return false;
    limit.current = fromRlim(value.rlim_cur);
    limit.maximum = fromRlim(value.rlim_max);
    return true;
}

bool raiseMemoryLockLimit(uint64_t bytes)
{
    rlimit value{};
    if (getrlimit(RLIMIT_MEMLOCK, &value) != 0)
        return false;
    if (value.rlim_cur == RLIM_INFINITY)
        return false;
    rlim_t wanted = bytes >= static_cast<uint64_t>(RLIM_INFINITY) ? RLIM_INFINITY : static_cast<rlim_t>(bytes);
    if (value.rlim_max != RLIM_INFINITY)
        wanted = std::min(wanted, value.rlim_max);
    if (wanted <= value.rlim_cur)
        return false;
    value.rlim_cur = wanted;
    return setrlimit(RLIMIT_MEMLOCK, &value) == 0;
}

} // namespace platform

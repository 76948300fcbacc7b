/*
 * Locks the pages the process has mapped into memory, but first checks the probe result and the
 * memory-lock limit, since mlockall counts every mapped page.
 */
#include "memory/CodePageLock.h"

#include "memory/SampleMemory.h"
#include "platform/MemoryLock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>

namespace {

// The process's mapped size (the first field of statm, in pages); 0 when unknown.
uint64_t codePageLockProcessBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    if (!(statm >> pages))
        return 0;
    return pages * platform::pageSize();
}

} // namespace

bool CodePagesFitLockLimit(uint64_t limitBytes, uint64_t processBytes)
{
    // A process size of 0 means it could not be read, and that fails even an unlimited limit.
    return processBytes > 0 && (limitBytes == platform::kUnlimitedMemoryLock || processBytes <= limitBytes);
}

CodePageLock LockCodePages()
{
    if (!GetMemoryLockState().lockingAvailable.load())
        return CodePageLock::kNotProbed;
    platform::MemoryLockLimit limit;
    if (!platform::memoryLockLimit(limit) || !CodePagesFitLockLimit(limit.current, codePageLockProcessBytes()))
        return CodePageLock::kLimitTooSmall;
    // MCL_CURRENT leaves later mappings unlocked.
    return ::mlockall(MCL_CURRENT) == 0 ? CodePageLock::kLocked : CodePageLock::kRefused;
}

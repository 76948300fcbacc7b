/*
 * Locks the pages the process has mapped so far into memory, provided its whole size fits the
 * locked-memory limit. LockCodePages checks the shared lock state first, then size and limit, and
 * only then calls mlockall.
 */
#include "engine/memory/CodePageLock.h"

#include "engine/memory/SampleMemory.h"
#include "platform/MemoryLock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace {

std::atomic<bool> gCodePageLockSkipLogged{false};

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
    // An unknown size, given as 0, never fits, even without a limit.
    return processBytes > 0 && (limitBytes == platform::kUnlimitedMemoryLock || processBytes <= limitBytes);
}

bool LockCodePages()
{
    if (!GetMemoryLockState().lockingAvailable.load())
        return false;
    platform::MemoryLockLimit limit;
    const uint64_t processBytes = codePageLockProcessBytes();
    if (!platform::memoryLockLimit(limit) || !CodePagesFitLockLimit(limit.current, processBytes)) {
        // The exchange lets one caller alone print, even when several threads fail together.
        if (!gCodePageLockSkipLogged.exchange(true))
            std::fprintf(stderr, "the program's pages stay swappable: the locked-memory limit is below its size\n");
        return false;
    }
    return ::mlockall(MCL_CURRENT) == 0;
}

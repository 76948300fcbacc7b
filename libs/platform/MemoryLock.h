#pragma once
// Keeping memory resident: page size, physical memory, locking ranges in RAM and
// the per-process limit on locked memory (RLIMIT_MEMLOCK).

#include <cstddef>
#include <cstdint>

namespace platform {

size_t pageSize();
uint64_t physicalMemoryBytes();

// Lock or unlock the pages that hold [address, address + size). False when the
// system refuses (limit reached, no privilege) or the range is invalid.
bool lockMemory(const void* address, size_t size);
bool unlockMemory(const void* address, size_t size);
// Locks the range as lockMemory does, but each page only once it is first
// touched: the system checks the allowance for the whole range and makes
// nothing resident now. Falls back to lockMemory where the system lacks it.
bool lockMemoryOnFault(const void* address, size_t size);

inline constexpr uint64_t kUnlimitedMemoryLock = UINT64_MAX;

struct MemoryLockLimit {
    uint64_t current = 0; // soft limit in bytes
    uint64_t maximum = 0; // hard limit in bytes
};

// False when the limit cannot be read.
bool memoryLockLimit(MemoryLockLimit& limit);

// Raises the soft limit towards `bytes`, never above the hard limit. False when
// the limit cannot grow any further (already at the hard limit, unlimited, or
// the call fails).
bool raiseMemoryLockLimit(uint64_t bytes);

} // namespace platform

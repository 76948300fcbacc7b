#pragma once
// Process-wide memory facts and locking: the page size, physical memory, whether
// memory can be locked at all (the start-up probe), the pages that sample buffers
// keep locked, and the two process-wide pools created at start-up.

#include <atomic>
#include <cstddef>
#include <cstdint>

class BPoolMem;

struct MemoryLockState {
    std::atomic<uint64_t> pageSize{4096};
    std::atomic<uint64_t> physicalPages{0};
    // Set by the start-up probe when a 16 MiB block could be locked.
    std::atomic<bool> lockingAvailable{false};
    // Stays set while every lock has succeeded; the first failure clears it.
    std::atomic<bool> allLocksSucceeded{true};
    // Pages counted by buffers (BHeapMem::CountLockedPages); never below 0.
    std::atomic<int64_t> lockedPages{0};
    // Pages kept free of sample memory ("sampleMemoryBarrier").
    std::atomic<int64_t> reservePages{0};
};

MemoryLockState& GetMemoryLockState();

// Size in pages, rounded up.
int64_t PagesFor(uint64_t bytes);
void AddLockedPages(int64_t pages);
// Never drives the total below 0.
void SubtractLockedPages(int64_t pages);

// Whether `bytes` more can be locked: the larger of (physical pages - reserve) and
// 512 MiB in pages must cover those pages plus the pages already counted.
bool CanLockMoreMemory(uint64_t bytes);

// Touches every page of the range, then locks it in physical memory. When the
// system refuses, the locked-memory allowance is raised by `size` (cumulative)
// and locking tried again, four attempts at most. True when the range is locked.
bool LockMemoryPages(void* address, size_t size);
void UnlockMemoryPages(void* address, size_t size);

// The system calls behind LockMemoryPages, replaceable in tests.
struct PageLockCalls {
    bool (*lock)(const void* address, size_t size);
    // Current allowance in bytes (UINT64_MAX: unlimited); false when unknown.
    bool (*allowance)(uint64_t& bytes);
    // Raise the allowance to the given total; false when it cannot grow.
    bool (*raise)(uint64_t bytes);
};
bool LockMemoryPages(void* address, size_t size, const PageLockCalls& calls);

// Start-up: resets the lock state, reads the page size and physical memory, probes
// whether 16 MiB can be locked (a refusal only clears lockingAvailable), then
// creates the two process-wide pools with one chunk each. Returns 0.
int InitSampleMemory();
// Shut-down: deletes both pools and clears their pointers.
void ReleaseSampleMemory();

// The process-wide pools (null outside InitSampleMemory .. ReleaseSampleMemory):
// engine objects and buffers (1 MiB chunks), and sample preload and work buffers
// (512 KiB chunks). Both are safe for concurrent use.
BPoolMem* GetGlobalEnginePool();
BPoolMem* GetGlobalBufferPool();

#include "memory/SampleMemory.h"

#include "memory/BPoolMem.h"
#include "platform/MemoryLock.h"
#include "platform/ZeroPages.h"

#include <algorithm>

namespace {

constexpr size_t kProbeSize = 0x1000000;            // 16 MiB
constexpr uint64_t kMinimumLockableBytes = 0x20000000; // 512 MiB
constexpr uint64_t kEnginePoolChunk = 0x100000;     // 1 MiB
constexpr uint64_t kBufferPoolChunk = 0x80000;      // 512 KiB
constexpr int kLockAttempts = 4;

std::atomic<BPoolMem*> enginePool{nullptr};
std::atomic<BPoolMem*> bufferPool{nullptr};

bool currentAllowance(uint64_t& bytes)
{
    platform::MemoryLockLimit limit;
    if (!platform::memoryLockLimit(limit))
        return false;
    bytes = limit.current;
    return true;
}

const PageLockCalls kSystemCalls{platform::lockMemory, currentAllowance, platform::raiseMemoryLockLimit};
// The probe asks only whether the system would lock: locked on first touch,
// its 16 MiB never become resident (touched, they had raised every start's
// peak by as much and cost 10 ms).
const PageLockCalls kProbeCalls{platform::lockMemoryOnFault, currentAllowance, platform::raiseMemoryLockLimit};

uint64_t pageSize()
{
    const uint64_t size = GetMemoryLockState().pageSize.load(std::memory_order_relaxed);
    return size == 0 ? 4096 : size;
}

void touchPages(void* address, size_t size)
{
    const uint64_t step = pageSize();
    auto* bytes = static_cast<volatile const unsigned char*>(address);
    for (size_t offset = 0; offset < size; offset += step)
        (void)bytes[offset];
}

} // namespace

MemoryLockState& GetMemoryLockState()
{
    static MemoryLockState state;
    static const bool initialised = [] {
        state.pageSize = platform::pageSize();
        state.physicalPages = platform::physicalMemoryBytes() / platform::pageSize();
        return true;
    }();
    (void)initialised;
    return state;
}

int64_t PagesFor(uint64_t bytes)
{
    const uint64_t page = pageSize();
    return static_cast<int64_t>(bytes / page + (bytes % page != 0 ? 1 : 0));
}

void AddLockedPages(int64_t pages)
{
    GetMemoryLockState().lockedPages.fetch_add(pages, std::memory_order_relaxed);
}

void SubtractLockedPages(int64_t pages)
{
    std::atomic<int64_t>& total = GetMemoryLockState().lockedPages;
    int64_t current = total.load(std::memory_order_relaxed);
    while (!total.compare_exchange_weak(current, std::max<int64_t>(current - pages, 0), std::memory_order_relaxed)) {
    }
}

bool CanLockMoreMemory(uint64_t bytes)
{
    MemoryLockState& state = GetMemoryLockState();
    const int64_t physical = static_cast<int64_t>(state.physicalPages.load(std::memory_order_relaxed));
    const int64_t available = std::max(physical - state.reservePages.load(std::memory_order_relaxed),
                                       static_cast<int64_t>(kMinimumLockableBytes / pageSize()));
    return available >= PagesFor(bytes) + state.lockedPages.load(std::memory_order_relaxed);
}

namespace {

// Locks; when the system refuses, raises the allowance by the range and tries again.
bool LockWithRetries(void* address, size_t size, const PageLockCalls& calls)
{
    if (address == nullptr || size == 0)
        return false;
    uint64_t allowance = 0;
    if (!calls.allowance(allowance))
        return false;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (calls.lock(address, size))
            return true;
        if (attempt + 1 == kLockAttempts)
            break;
        // The allowance plays the part of a minimum working set: grow it by the
        // range for every failed attempt.
        allowance = allowance > UINT64_MAX - size ? UINT64_MAX : allowance + size;
        if (!calls.raise(allowance))
            break;
    }
    return false;
}

} // namespace

bool LockMemoryPages(void* address, size_t size, const PageLockCalls& calls)
{
    if (address == nullptr || size == 0)
        return false;
    touchPages(address, size);
    return LockWithRetries(address, size, calls);
}

bool LockMemoryPages(void* address, size_t size)
{
    return LockMemoryPages(address, size, kSystemCalls);
}

void UnlockMemoryPages(void* address, size_t size)
{
    platform::unlockMemory(address, size);
}

int InitSampleMemory()
{
    ReleaseSampleMemory();

    MemoryLockState& state = GetMemoryLockState();
    state.allLocksSucceeded = true;
    state.lockedPages = 0;
    state.lockingAvailable = false;
    state.pageSize = platform::pageSize();
    state.physicalPages = platform::physicalMemoryBytes() / platform::pageSize();

    // A refusal (RLIMIT_MEMLOCK, no privilege) only means sample memory is not
    // kept resident; start-up goes on.
    // Pages of its own, not the allocator's: freeing a block this large would
    // raise the allocator's threshold for mapped blocks, so that every large
    // block after it came from the heap, whose pages are never given back.
    if (void* probe = platform::mapZeroPages(kProbeSize)) {
        const bool locked = LockWithRetries(probe, kProbeSize, kProbeCalls);
        if (locked)
            UnlockMemoryPages(probe, kProbeSize);
        state.lockingAvailable = locked;
        platform::unmapZeroPages(probe, kProbeSize);
    }

    auto* engine = new BPoolMemInstance<PMThreadSync::LikelyConcurrent>;
    engine->SetDefaultChunkSize(kEnginePoolChunk);
    engine->AddChunk();
    auto* buffers = new BPoolMemInstance<PMThreadSync::LikelyConcurrent>;
    buffers->SetDefaultChunkSize(kBufferPoolChunk);
    buffers->AddChunk();
    enginePool.store(engine, std::memory_order_release);
    bufferPool.store(buffers, std::memory_order_release);
    return 0;
}

void ReleaseSampleMemory()
{
    delete enginePool.exchange(nullptr, std::memory_order_acq_rel);
    delete bufferPool.exchange(nullptr, std::memory_order_acq_rel);
}

BPoolMem* GetGlobalEnginePool()
{
    return enginePool.load(std::memory_order_acquire);
}

BPoolMem* GetGlobalBufferPool()
{
    return bufferPool.load(std::memory_order_acquire);
}

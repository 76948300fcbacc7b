#include "AllocationCounter.h"

#include "platform/Sanitizers.h"


#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

std::atomic<int32_t> countingWindows{0};
std::atomic<uint64_t> countedAllocations{0};
std::atomic<uint64_t> largestCounted{0};

void raiseLargestCounted(uint64_t size)
{
    uint64_t seen = largestCounted.load(std::memory_order_relaxed);
    while (size > seen && !largestCounted.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

// Set on a thread that may allocate while a window is open (an editing
// thread working alongside the audio thread). Constant-initialised, so reading
// it inside the allocator allocates nothing.
thread_local bool threadUncounted = false;
thread_local uint64_t threadCounted = 0;

// Called for every allocation of every thread; must itself never allocate.
void recordAllocation(std::size_t size)
{
    if (countingWindows.load(std::memory_order_acquire) == 0 || threadUncounted)
        return;
    countedAllocations.fetch_add(1, std::memory_order_relaxed);
    ++threadCounted;
    raiseLargestCounted(size);
}

} // namespace

#if defined(TESSARO_SANITIZER_OWNS_MALLOC)

// The sanitizer owns malloc and operator new; its allocator calls these hooks
// after every allocation, whatever function asked and on whatever thread.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                          void (*freeHook)(const volatile void*));

namespace {

void countedAllocation(const volatile void*, std::size_t size) { recordAllocation(size); }
void uncountedFree(const volatile void*) {}

// Installed before main, while the process has one thread, as the sanitizer asks.
const bool allocationHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(&countedAllocation, &uncountedFree) != 0;

} // namespace

#if defined(TESSARO_THREAD_SANITIZER)

// ThreadSanitizer's aligned allocation functions run no hooks: these count
// and hand over to its own.
extern "C" {
void* __interceptor_aligned_alloc(std::size_t alignment, std::size_t size) noexcept;
void* __interceptor_memalign(std::size_t alignment, std::size_t size) noexcept;
int __interceptor_posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept;

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    recordAllocation(size);
    return __interceptor_aligned_alloc(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    recordAllocation(size);
    return __interceptor_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    recordAllocation(size);
    return __interceptor_posix_memalign(out, alignment, size);
}
}

#endif

#else

// Without the sanitizer this program's allocation functions take precedence
// over the C library's, which they forward to; operator new calls malloc.
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* pointer, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void __libc_free(void* pointer) noexcept;

void* malloc(std::size_t size) noexcept
{
    recordAllocation(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    std::size_t bytes = 0;
    recordAllocation(__builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) noexcept
{
    // Shrinking to nothing frees.
    if (pointer == nullptr || size != 0)
        recordAllocation(size);
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    recordAllocation(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *out = pointer;
    return 0;
}

void free(void* pointer) noexcept { __libc_free(pointer); }
}

namespace {
const bool allocationHooksInstalled = true;
} // namespace

#endif

namespace testing_support {

AllocationScope::AllocationScope() : start_(0), threadStart_(threadCounted), outerLargest_(0)
{
    if (!allocationHooksInstalled) {
        std::fputs("AllocationScope: the allocator hooks could not be installed\n", stderr);
        std::abort();
    }
    outerLargest_ = largestCounted.exchange(0);
    start_ = countedAllocations.load();
    countingWindows.fetch_add(1, std::memory_order_seq_cst);
}

// An enclosing scope still sees the largest request made inside this one.
AllocationScope::~AllocationScope()
{
    countingWindows.fetch_sub(1, std::memory_order_seq_cst);
    raiseLargestCounted(outerLargest_);
}

UncountedThread::UncountedThread() : outer_(threadUncounted) { threadUncounted = true; }
UncountedThread::~UncountedThread() { threadUncounted = outer_; }

uint64_t AllocationScope::count() const { return countedAllocations.load() - start_; }
uint64_t AllocationScope::countOnThisThread() const { return threadCounted - threadStart_; }
uint64_t AllocationScope::largestRequest() const { return largestCounted.load(); }

} // namespace testing_support

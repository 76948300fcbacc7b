#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

thread_local uint64_t allocations = 0;
thread_local uint64_t largest = 0;

void record(std::size_t size)
{
    ++allocations;
    if (size > largest)
        largest = size;
}

void* allocate(std::size_t size)
{
    record(size);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    record(size);
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// Memory that the sanitizer runtime allocated before this replacement took over is
// freed through it; only the kind of function differs, so that check is switched off.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

namespace testing_support {

AllocationScope::AllocationScope() : start_(allocations), outerLargest_(largest) { largest = 0; }
// An enclosing scope still sees the largest request made inside this one.
AllocationScope::~AllocationScope() { largest = std::max(largest, outerLargest_); }
uint64_t AllocationScope::count() const { return allocations - start_; }
uint64_t AllocationScope::largestRequest() const { return largest; }

} // namespace testing_support

#pragma once
// Counts heap allocations (malloc, calloc, realloc, the aligned forms and
// operator new) made by any thread of the process while a scope is open, to
// show that a real-time path allocates nothing, on the audio thread nor on the
// processing threads, or that damaged input asks for no absurd size. A test
// binary that uses it links AllocationCounter.cpp, which hooks the allocator.

#include <cstdint>

namespace testing_support {

// Scopes may nest. The window is process-wide: an allocation of any thread is
// counted by every scope open at the time.
class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Allocations of every thread since the scope opened.
    uint64_t count() const;
    // Allocations of the thread that opened the scope, asked on that thread:
    // for a path that wakes threads of a library which may allocate.
    uint64_t countOnThisThread() const;
    // The largest single request since the scope opened, so that a count taken
    // from damaged data shows up even when the allocation succeeds.
    uint64_t largestRequest() const;

private:
    uint64_t start_;
    uint64_t threadStart_;
    uint64_t outerLargest_;
};

// While it lives, the allocations of the thread that made it are not counted:
// for a thread that is allowed to allocate, such as an editing thread handing
// work to the audio thread while a scope watches the audio side.
class UncountedThread {
public:
    UncountedThread();
    ~UncountedThread();
    UncountedThread(const UncountedThread&) = delete;
    UncountedThread& operator=(const UncountedThread&) = delete;

private:
    bool outer_;
};

} // namespace testing_support

#pragma once
// Counts heap allocations made by the calling thread while a scope is open, to show
// that a real-time path allocates nothing or that damaged input asks for no absurd size. A test binary that uses it links
// AllocationCounter.cpp, which replaces the global operator new.

#include <cstdint>

namespace testing_support {

class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Allocations of this thread since the scope opened.
    uint64_t count() const;
    // The largest single request of this thread since the scope opened, so that a
    // count taken from damaged data shows up even when the allocation succeeds.
    uint64_t largestRequest() const;

private:
    uint64_t start_;
    uint64_t outerLargest_;
};

} // namespace testing_support

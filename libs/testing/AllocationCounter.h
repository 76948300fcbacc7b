#pragma once
// Counts heap allocations made by the calling thread while a scope is open, to show
// that a real-time path allocates nothing. A test binary that uses it links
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

private:
    uint64_t start_;
};

} // namespace testing_support

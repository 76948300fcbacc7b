#pragma once
// Counts the blocking mutex and reader-writer lock acquisitions of one thread
// while a scope is open, to show that a real-time path never waits for a
// lock. Try-locks return at once and are not counted. A test binary that uses it links LockCounter.cpp, which stands in for
// the C library's lock entry points and forwards to them.

#include <cstdint>

namespace testing_support {

// Counts only the locks of the thread that opened it: the rendering thread
// under test, not the test framework's or other workers' threads. Scopes may nest.
class LockScope {
public:
    LockScope();
    ~LockScope();
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

    // Locks this thread took since the scope opened.
    uint64_t count() const;

private:
    uint64_t start_;
};

} // namespace testing_support

#pragma once
// A counting semaphore. release() never blocks or takes a lock, so the audio
// thread may signal a writer that waits on the other side of a table swap.

#include <atomic>
#include <cstdint>

namespace platform {

class Semaphore {
public:
    explicit Semaphore(uint32_t initialCount = 0) : count_(initialCount) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds one to the count and wakes one waiter.
    void release();
    // Blocks until the count is above 0, then takes one.
    void acquire();
    // Takes one when the count is above 0; never blocks.
    bool tryAcquire();

private:
    std::atomic<uint32_t> count_;
    std::atomic<int32_t> waiters_{0};
};

} // namespace platform

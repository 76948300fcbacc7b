#pragma once
// The lock between the audio thread's buffers and the host's own calls
// (open, close, rates, channel counts, clocks). The audio thread only tries
// it, every buffer: one compare-and-swap to take it and a plain store to let
// go, where a recursive mutex cost two locked operations and two calls. The
// thread that holds it may take it again (a call back into the host from
// inside a buffer included); other threads wait in lock().

#include "platform/CurrentThreadId.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace OV::AB {

class BufferLock {
public:
    BufferLock() = default;
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;

    // Never waits: true when this thread holds it now.
    bool try_lock()
    {
        const std::thread::id self = platform::currentThreadId();
        // Only this thread writes its own id here, and clears it before it lets go.
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return true;
        }
        uint32_t expected = 0;
        if (!held_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
        return true;
    }

    void unlock()
    {
        if (--depth_ != 0)
            return;
        owner_.store(std::thread::id{}, std::memory_order_relaxed);
        held_.store(0, std::memory_order_release);
    }

    // Waits until another holder lets go; the holder takes it again at once.
    void lock();

private:
    std::atomic<uint32_t> held_{0};
    std::atomic<std::thread::id> owner_{};
    // Written by the holder alone.
    uint32_t depth_ = 0;
    // Waiting threads poll one at a time.
    std::mutex waiters_;
};

} // namespace OV::AB

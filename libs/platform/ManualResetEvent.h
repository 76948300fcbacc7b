#pragma once
// A manual-reset event: once set it stays set, releasing every wait, until
// reset() clears it. set() takes no lock, so the audio thread may signal it.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false) : signalled_(initiallySet ? 1u : 0u) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void set();
    void reset() { signalled_.store(0); }
    // Blocks until the event is set; leaves it set.
    void wait();
    // False when the time ran out before the event was set.
    bool waitFor(std::chrono::nanoseconds timeout);
    bool isSet() const { return signalled_.load() != 0; }

private:
    std::atomic<uint32_t> signalled_;
    std::atomic<int32_t> waiters_{0};
};

} // namespace platform

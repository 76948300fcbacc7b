#pragma once
// An auto-reset event: set() lets exactly one wait return (now or later);
// setting an event that is already set changes nothing. set() never takes a
// lock, so the audio thread may signal the threads it wakes every block.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class Event {
public:
    explicit Event(bool initiallySet = false) : signalled_(initiallySet ? 1u : 0u) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    // Blocks until the event is set, then resets it.
    void wait();
    // False when the time ran out first; the event is reset when it returns true.
    bool waitFor(std::chrono::nanoseconds timeout);
    // True when the event was set; resets it. Never blocks.
    bool tryWait();

private:
    std::atomic<uint32_t> signalled_;
    std::atomic<int32_t> waiters_{0};
};

} // namespace platform

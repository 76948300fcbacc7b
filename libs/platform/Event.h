#pragma once
// An auto-reset event: set() lets exactly one wait return (now or later);
// setting an event that is already set changes nothing.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
public:
    explicit Event(bool initiallySet = false) : signalled_(initiallySet) {}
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
    std::mutex mutex_;
    std::condition_variable condition_;
    bool signalled_;
};

} // namespace platform

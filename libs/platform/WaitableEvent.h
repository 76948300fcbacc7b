#pragma once
// Events a thread waits on together, as a device's audio thread waits until
// every stream of the device and its own run event are signalled at once.
// An auto-reset event is consumed by the wait that it completes; a manual
// one stays set until reset. set() takes no lock, so a stream's own thread
// may signal every period. Each auto-reset event has one waiting thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

class WaitableEvent;

enum class WaitResult : uint8_t { AllSignalled, Timeout, Failed };

// Until every event is set, then the auto-reset ones are reset; Failed for an
// empty list or a missing event.
WaitResult waitForAll(WaitableEvent* const* events, size_t count, uint32_t timeoutMs);

class WaitableEvent {
public:
    enum class Reset : uint8_t { Auto, Manual };

    WaitableEvent(Reset reset, bool initiallySet) : signalled_(initiallySet ? 1u : 0u), manual_(reset == Reset::Manual) {}
    WaitableEvent(const WaitableEvent&) = delete;
    WaitableEvent& operator=(const WaitableEvent&) = delete;

    void set();
    void reset() { signalled_.store(0); }
    bool isSet() const { return signalled_.load() != 0; }

private:
    friend WaitResult waitForAll(WaitableEvent* const* events, size_t count, uint32_t timeoutMs);
    std::atomic<uint32_t> signalled_;
    const bool manual_;
};

} // namespace platform

#pragma once
// A lock on one word (bit 0 set = held) for very short critical sections.
// acquire() pauses for the first 16 tries, yields up to the 32nd and then
// sleeps about 1 ms per try; acquireSpinning() only pauses and never gives
// up the processor, for the audio thread, which must never sleep.

#include "platform/CpuPause.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace OV::UIA {

inline bool spinLockTryAcquire(std::atomic<int32_t>& word) noexcept
{
    return (word.fetch_or(1, std::memory_order_acquire) & 1) == 0;
}

inline void spinLockAcquire(std::atomic<int32_t>& word)
{
    for (int tries = 1; !spinLockTryAcquire(word); ++tries) {
        if (tries <= 16)
            platform::CpuPause();
        else if (tries <= 32)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline void spinLockAcquireSpinning(std::atomic<int32_t>& word) noexcept
{
    while (!spinLockTryAcquire(word)) {
        // Wait for a release without writing the line, then try again.
        while ((word.load(std::memory_order_relaxed) & 1) != 0)
            platform::CpuPause();
    }
}

inline void spinLockRelease(std::atomic<int32_t>& word) noexcept
{
    word.store(0, std::memory_order_release);
}

// Holds a word lock for its scope. Spinning guards never sleep.
class SpinGuard {
public:
    enum Mode { kMaySleep, kSpinOnly };

    explicit SpinGuard(std::atomic<int32_t>& word, Mode mode = kMaySleep) : word_(word)
    {
        if (mode == kSpinOnly)
            spinLockAcquireSpinning(word_);
        else
            spinLockAcquire(word_);
    }
    ~SpinGuard() { spinLockRelease(word_); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    std::atomic<int32_t>& word_;
};

} // namespace OV::UIA

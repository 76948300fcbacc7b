#pragma once
// The sample position of a driver's latest buffer and the host time it
// belongs to: written by the audio thread, read from any thread without a
// lock (a sequence count; a reader retries while a write is under way).

#include <atomic>
#include <cstdint>

namespace platform::audio {

class AudioSamplePosition {
public:
    void publish(int64_t position, uint64_t timeNs) noexcept
    {
        sequence_.fetch_add(1, std::memory_order_acq_rel);
        position_.store(position, std::memory_order_relaxed);
        time_.store(timeNs, std::memory_order_relaxed);
        sequence_.fetch_add(1, std::memory_order_release);
    }

    void read(int64_t& position, uint64_t& timeNs) const noexcept
    {
        for (;;) {
            const uint32_t before = sequence_.load(std::memory_order_acquire);
            position = position_.load(std::memory_order_relaxed);
            timeNs = time_.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before)
                return;
        }
    }

private:
    std::atomic<uint32_t> sequence_{0};
    std::atomic<int64_t> position_{0};
    std::atomic<uint64_t> time_{0};
};

} // namespace platform::audio

#pragma once
// The pseudo-random generator of the Windows C runtime's rand(), which
// scripts draw from: the same linear congruence, the same 15-bit values and
// the same start, so a script's random sequences stay what they were.
// The state is one atomic word: draws from several threads never tear it,
// lose a step or repeat one, and a draw never blocks (audio-thread safe).

#include <atomic>
#include <cstdint>

namespace platform {

class RuntimeRandom {
public:
    static constexpr int32_t kMax = 0x7FFF;

    explicit RuntimeRandom(uint32_t seed = 1) noexcept : state_(seed) {}
    RuntimeRandom(const RuntimeRandom&) = delete;
    RuntimeRandom& operator=(const RuntimeRandom&) = delete;

    // The next value, 0 to kMax.
    int32_t next() noexcept;

private:
    std::atomic<uint32_t> state_;
};

// The process-wide generator, never seeded: it starts from 1 as rand() does.
RuntimeRandom& processRandom() noexcept;

} // namespace platform

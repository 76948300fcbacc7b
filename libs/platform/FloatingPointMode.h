#pragma once
// The floating-point mode of audio processing, for the span of one scope:
// every exception masked, round to nearest, no status flags, and on x86 the
// SSE control register at 0x9FC0 (flush-to-zero and denormals-are-zero), so
// decaying signals never fall into slow denormal arithmetic. The previous
// environment comes back when the scope ends. Nothing allocates: usable on
// the audio thread.

#include <cfenv>
#include <cstdint>

namespace platform {

class FloatingPointMode {
public:
    static constexpr uint32_t kAudioControlRegister = 0x9FC0;

    FloatingPointMode() noexcept;
    ~FloatingPointMode();
    FloatingPointMode(const FloatingPointMode&) = delete;
    FloatingPointMode& operator=(const FloatingPointMode&) = delete;

    // The SSE control and status register (0 where there is none).
    static uint32_t controlRegister() noexcept;

private:
    std::fenv_t saved_;
    uint32_t savedControl_;
    // The x87 unit was in its default mode with no flag raised: only the
    // SSE register is saved and set, the rest needs no round trip.
    bool x87Default_ = false;
};

// The audio mode for the calling thread from now on, with no way back: every
// exception masked, round to nearest, flags cleared and the SSE register at
// 0x9FC0. The exception flags raised before (FE_* bits) come back.
uint32_t setAudioFloatingPointMode() noexcept;

// Flush-to-zero and denormals-are-zero for the calling thread from now on.
// Every render thread turns it on once when it starts, as the audio thread's
// mode does per block: no core flushes denormals itself.
void enableDenormalFlushing() noexcept;

} // namespace platform

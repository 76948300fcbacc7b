#pragma once
// The floating-point mode of audio processing, for the span of one scope:
// every exception masked, round to nearest, no status flags, and on x86 the
// SSE control register at 0x9FC0 (flush-to-zero and denormals-are-zero), so
// decaying signals never fall into slow denormal arithmetic. The previous
// environment comes back when the scope ends. Nothing allocates: usable on
// the audio thread.
// On a thread marked as an audio thread (one the program owns, in the audio
// mode for good) the scope reads and restores nothing: each read or write of
// the mode registers costs about as much as the rest of an idle buffer.

#include <cfenv>
#include <cstdint>

namespace platform {

namespace detail {
extern constinit thread_local bool tAudioThread;
} // namespace detail

// Whether the calling thread is in the audio mode for good (see
// enterAudioThreadMode).
inline bool isAudioThread() noexcept { return detail::tAudioThread; }

class FloatingPointMode {
public:
    static constexpr uint32_t kAudioControlRegister = 0x9FC0;

    FloatingPointMode() noexcept : marked_(isAudioThread())
    {
        if (!marked_) enter();
    }
    ~FloatingPointMode()
    {
        if (!marked_) leave();
    }
    FloatingPointMode(const FloatingPointMode&) = delete;
    FloatingPointMode& operator=(const FloatingPointMode&) = delete;

    // The SSE control and status register (0 where there is none).
    static uint32_t controlRegister() noexcept;

private:
    void enter() noexcept;
    void leave() noexcept;

    // The calling thread is an audio thread: nothing saved, nothing to restore.
    const bool marked_;
    std::fenv_t saved_;
    uint32_t savedControl_ = 0;
    // The x87 unit was in its default mode with no flag raised: only the
    // SSE register is saved and set, the rest needs no round trip.
    bool x87Default_ = false;
};

// The audio mode and the mark for a scope, with the thread's mode and mark
// given back after: for a thread that renders for a while and then does
// other work.
class AudioThreadScope {
public:
    AudioThreadScope() noexcept;
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
    std::fenv_t saved_;
    uint32_t savedControl_;
    bool wasMarked_;
};

// The audio mode for the calling thread from now on, with no way back: every
// exception masked, round to nearest, flags cleared and the SSE register at
// 0x9FC0. The exception flags raised before (FE_* bits) come back.
uint32_t setAudioFloatingPointMode() noexcept;

// Puts the calling thread in the audio mode (setAudioFloatingPointMode) for
// the rest of its life and marks it, once; later calls cost a thread-local
// read. For the threads a device calls back on, which run nothing but audio.
inline void enterAudioThreadMode() noexcept
{
    if (detail::tAudioThread) return;
    setAudioFloatingPointMode();
    detail::tAudioThread = true;
}

// Flush-to-zero and denormals-are-zero for the calling thread from now on.
// Every render thread turns it on once when it starts, as the audio thread's
// mode does per block: no core flushes denormals itself.
void enableDenormalFlushing() noexcept;

} // namespace platform

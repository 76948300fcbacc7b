#pragma once
// Four smoothed lanes of the wavetable oscillator (0 position, 1 form,
// 2 frequency in Hz, 3 inharmonic): a new target starts a straight line of
// `chunks` chunks of 32 frames from the current values, re-planned only at
// chunk boundaries. Owned by one voice's machine; the render thread steps it.

#include <cstdint>

struct WavetableRamp {
    enum State : int32_t { kIdle, kTargetSet, kStarted, kRunning, kArrived };

    static constexpr int32_t kPosition = 0;
    static constexpr int32_t kForm = 1;
    static constexpr int32_t kFrequency = 2;
    static constexpr int32_t kInharmonic = 3;

    float current[4] = {};
    float increment[4] = {};
    float target[4] = {};
    bool pending = false;
    // From the chunk that starts a moving ramp until it arrives.
    bool active = false;
    // Chunk boundaries left before the lanes land on their targets; it goes
    // on counting below 0 at rest and wraps rather than overflow.
    int32_t remaining = 0;
    int32_t chunks = 0;
    float stepScale = 0.0f;
    State state = kIdle;

    // Lanes, flags and counts to 0, the length too.
    void Clear();
    // trunc(rate × chunksPerHz + 0.5), at least 1 (single precision); a rate
    // that is 0, negative or not a number gives 1.
    void SetLength(float rate, float chunksPerHz);
    void SetTarget(int32_t lane, float value);
    // The lane holds `value` from now on; pending flag and count stay.
    void SetImmediate(int32_t lane, float value);
    // At every chunk boundary.
    void Step();
    // At every frame.
    void Advance()
    {
        for (int32_t k = 0; k < 4; ++k)
            current[k] += increment[k];
    }
};

// 20 ms and 1 ms, in chunks per Hz of sample rate.
inline constexpr float kWavetableSlowRampChunks = 0.000625f;
inline constexpr float kWavetableFastRampChunks = 0.00003125f;

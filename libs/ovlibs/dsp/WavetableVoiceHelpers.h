#pragma once
// The wavetable voice's start phase and rate, set by the machine at note
// start and when its rate changes. Audio thread safe: nothing here
// allocates, locks or shares state between voices.

#include <cmath>
#include <cstdint>

namespace OV::DSP {

// The classic C library generator (0 .. 32767), one per voice so that a
// note start neither locks nor depends on another voice's draws.
class WavetablePhaseRandom {
public:
    explicit WavetablePhaseRandom(uint32_t seed = 1) : state_(seed) {}
    void seed(uint32_t seed) { state_ = seed; }
    int32_t next()
    {
        state_ = state_ * 1103515245u + 12345u;
        return int32_t((state_ >> 16) & 0x7fffu);
    }

private:
    uint32_t state_;
};

// fmod(phase + spread x r, 1) with r in 0 .. 1, stored as the voice's start
// phase; the second phase restarts at a quarter cycle. Settings that are not
// finite count as 0, so the phase always lies in 0 .. 1.
inline float randomStartPhase(WavetablePhaseRandom& random, float& startPhase, float& secondPhase, float phase,
                              float spread)
{
    const float r = float(random.next()) * 3.0518509e-5f;
    const float base = std::isfinite(phase) ? phase : 0.0f;
    const float amount = std::isfinite(spread) ? spread : 0.0f;
    float p = std::fmod(base + amount * r, 1.0f);
    if (p < 0.0f)
        p += 1.0f;
    if (!(p < 1.0f))
        p = 0.0f;
    startPhase = p;
    secondPhase = 0.25f;
    return p;
}

// Stores the rate and its reciprocal, the latter in single precision as the
// oscillator works in it; a rate that is not positive keeps both as they were.
inline float setVoiceSampleRate(double& sampleRate, float& reciprocalRate, double rate)
{
    if (rate > 0.0 && std::isfinite(rate)) {
        sampleRate = rate;
        reciprocalRate = float(1.0 / rate);
    }
    return reciprocalRate;
}

} // namespace OV::DSP

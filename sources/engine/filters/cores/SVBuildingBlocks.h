#pragma once
// What the state-variable filter cores share: the cutoff from a pitch, the
// tangent series, the soft clip of the integrator states, one trapezoidal
// state-variable step, the mode rounding, the ramp length, the per-sample
// walk of a smoother that leaves the stored one to the last channel, and the
// core base that stores parameters and renders channel by channel.

#include "dsp/AlignedObject.h"
#include "dsp/CoefficientRamp.h"
#include "dsp/Exp2Table.h"
#include "dsp/IDSPCore.h"
#include "engine/filters/FilterStateGuard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace OV::TESSAROFX {

inline constexpr int32_t kSVMaxChannels = 16;

namespace sv {

// Hz of a pitch in semitones (69 = 440 Hz) through the shared table.
inline float PitchHz(float pitch) { return OV::DSP::Exp2Table::lookup(5.0f * pitch + 1381.8816f); }

// The cutoff's display in Hz (pitch 20 + 115 x, unclamped) and back.
inline float CutoffDisplayHz(float x) { return PitchHz(20.0f + 115.0f * x); }
inline float CutoffFromDisplayHz(float hz) { return std::log(hz) * 0.15054208f - 0.49022886f; }

// tan(pi f T) to the fifth power of its series; no upper clamp.
inline float CutoffCoefficient(float hz, float period)
{
    const float ft = std::max(hz, 0.0f) * std::max(period, 0.0f);
    return ((12.987881f * ft * ft + 3.2898684f) * ft * ft + 1.0f) * (3.1415927f * ft);
}

// Slope 1 at 0, reaching +-L at +-2L. The clip level never reaches 0, where the
// curve would divide by it.
struct SoftClip {
    float quarterOverLevel;
    float twiceLevel;

    explicit SoftClip(float level)
    {
        const float l = std::max(level, 1.0e-20f);
        quarterOverLevel = 0.25f / l;
        twiceLevel = 2.0f * l;
    }

    float operator()(float v) const
    {
        const float u = std::clamp(v, -twiceLevel, twiceLevel);
        return u * (1.0f - std::fabs(u) * quarterOverLevel);
    }
};

// The section's three coefficients for cutoff coefficient g and damping R.
struct SectionCoefficients {
    float g = 0.0f;
    float bandFeedback = 0.0f;    // 2R + 2g
    float previousFeedback = 0.0f; // (2R + g) g
    float normalise = 0.0f;       // 1 / (1 + (2R + g) g)

    static SectionCoefficients Make(float g, float damping)
    {
        SectionCoefficients c;
        c.g = g;
        c.bandFeedback = 2.0f * damping + 2.0f * g;
        c.previousFeedback = (2.0f * damping + g) * g;
        c.normalise = 1.0f / (1.0f + c.previousFeedback);
        return c;
    }
};

struct SectionOutputs {
    float low;
    float band; // unclipped; the band-pass output is twice this
    float high;
};

// One channel's states: previous high-pass value, band and low state.
struct SectionState {
    float previousHigh[kSVMaxChannels] = {};
    float band[kSVMaxChannels] = {};
    float low[kSVMaxChannels] = {};

    void Clear()
    {
        std::fill(std::begin(previousHigh), std::end(previousHigh), 0.0f);
        std::fill(std::begin(band), std::end(band), 0.0f);
        std::fill(std::begin(low), std::end(low), 0.0f);
    }

    // After a call: a non-finite state is cleared so the next block is finite
    // again, and states too small to hear become 0 before they turn denormal.
    void Settle(int32_t ch)
    {
        float v[3] = {previousHigh[ch], band[ch], low[ch]};
        filter_state::Sanitize(v, 3, 1.0e-20f);
        previousHigh[ch] = v[0];
        band[ch] = v[1];
        low[ch] = v[2];
    }
};

// Trapezoidal integrators around hp = x - 2R bp - lp; the stored band and low
// states are soft-clipped, the outputs are not.
inline SectionOutputs StepSection(float x, const SectionCoefficients& c, const SoftClip& clip, SectionState& s,
                                  int32_t ch)
{
    float& h = s.previousHigh[ch];
    float& b = s.band[ch];
    float& l = s.low[ch];
    const float hp = (x - c.bandFeedback * b - l - c.previousFeedback * h) * c.normalise;
    const float bp = b + c.g * (h + hp);
    const float lp = l + c.g * (bp + b);
    h = hp;
    b = clip(bp);
    l = clip(lp);
    return {lp, bp, hp};
}

// The resonance curve 1 - (1 - x)^3.
inline float CubicResonance(float x)
{
    const float d = 1.0f - x;
    return 1.0f - d * d * d;
}

// Nearest integer, ties to even (0.5 -> 0, 1.5 -> 2), whatever the rounding
// mode of the thread; NaN gives 0.
inline int32_t RoundHalfEven(float value)
{
    if (!(value > -1.0e6f && value < 1.0e6f))
        return value > 0.0f ? 1000000 : (value < 0.0f ? -1000000 : 0);
    const double v = static_cast<double>(value);
    double r = std::floor(v + 0.5);
    if (r - v == 0.5 && std::fmod(r, 2.0) != 0.0)
        r -= 1.0;
    return static_cast<int32_t>(r);
}

// The mode clamped to the outputs there are; its gain 1, the others 0.
template <std::size_t N>
int32_t SelectOneGain(float (&gains)[N], int32_t mode)
{
    const int32_t selected = std::clamp(mode, 0, static_cast<int32_t>(N) - 1);
    for (int32_t i = 0; i < static_cast<int32_t>(N); ++i)
        gains[i] = i == selected ? 1.0f : 0.0f;
    return selected;
}

// A ramp of `seconds`, whole control blocks, at least one.
template <std::size_t N>
void SetRampLength(CoefficientRamp<N>& ramp, float sampleRate, int32_t blockSize, float seconds)
{
    const int32_t block = std::max(blockSize, 1);
    const float blocks = sampleRate * seconds / static_cast<float>(block) + 0.5f;
    ramp.rampTicks = blocks >= 1.0f ? static_cast<int32_t>(std::min(blocks, 1.0e6f)) : 1;
    ramp.stepFactor = 1.0f / static_cast<float>(block * ramp.rampTicks);
}

// The lane values one channel renders with: every channel starts from the
// values the smoother had when the call began and steps them before each
// sample; the last channel's walk becomes the smoother's.
template <std::size_t N>
struct LaneWalk {
    std::array<float, N> value;
    const std::array<float, N>& step;

    explicit LaneWalk(const CoefficientRamp<N>& ramp) : value(ramp.current), step(ramp.increment) {}

    void Advance()
    {
        for (std::size_t i = 0; i < N; ++i)
            value[i] += step[i];
    }
};

// Frequency k of the display grid: 2^(10 k / count + 4.4285) Hz.
inline double ResponseFrequency(int32_t k, int32_t count)
{
    const float q = static_cast<float>(k) * (1.0f / static_cast<float>(count));
    return std::exp2(10.0 * static_cast<double>(q) + 4.4285);
}

} // namespace sv

// The interface part every state-variable core shares: two channels after
// construction, counts kept inside the 16 channels of state, the rate block.
class SVCoreBase : public FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<16> {
public:
    SVCoreBase()
    {
        numInputs = 2;
        numOutputs = 2;
    }

    void release() override {}

    // A count outside 0..16 is refused and stored clamped, so process never
    // reads a channel it has no state for.
    bool setNumInputs(int32_t count) override
    {
        numInputs = std::clamp(count, 0, kSVMaxChannels);
        return count == numInputs;
    }
    bool setNumOutputs(int32_t count) override
    {
        numOutputs = std::clamp(count, 0, kSVMaxChannels);
        return count == numOutputs;
    }

    float sampleRate = -1.0f;
    float samplePeriod = -1.0f;
    int32_t blockSize = -1;

protected:
    // False (and nothing stored) for a rate or block size that is not positive.
    bool StoreRate(float rate, int32_t block)
    {
        if (!(rate > 0.0f) || !std::isfinite(rate) || block <= 0)
            return false;
        sampleRate = rate;
        samplePeriod = 1.0f / rate;
        blockSize = block;
        return true;
    }

    int32_t RenderedChannels() const { return std::clamp(numInputs, 0, kSVMaxChannels); }
};

// What the cores do alike around their own coefficients: the stored
// parameters, the smoother and its per-channel walk, the display of a
// parameter, the activation and the start of a copy. Derived supplies
// displayValue.
template <class Derived, int32_t ParameterCount, std::size_t Lanes>
class SVCoreWith : public SVCoreBase {
public:
    static constexpr int32_t kParameterCount = ParameterCount;

    void resume() override
    {
        suspended = false;
        smoother.snapToTarget();
    }
    void updateParameters() override { smoother.tick(); }
    float getParameter(uint32_t index) const override
    {
        return index < kParameterCount ? Derived::displayValue(index, parameters[index]) : -1.0f;
    }

    float parameters[ParameterCount] = {};
    CoefficientRamp<Lanes> smoother;

protected:
    void ClearParametersAndSmoother()
    {
        smoother = CoefficientRamp<Lanes>{};
        std::fill(std::begin(parameters), std::end(parameters), 0.0f);
    }

    // For a valid rate: the ramp length, derive() for every rate-bound value,
    // and the smoother jumps to what derive() set.
    template <class Derive>
    bool PrepareRate(float rate, int32_t block, float rampSeconds, Derive&& derive)
    {
        if (!StoreRate(rate, block))
            return false;
        sv::SetRampLength(smoother, sampleRate, blockSize, rampSeconds);
        derive();
        smoother.snapToTarget();
        return true;
    }

    // False for an index outside the table or a non-finite value, which are
    // neither stored nor derived.
    bool StoreParameter(uint32_t index, float value)
    {
        if (!FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
            return false;
        parameters[index] = value;
        return true;
    }

    // The source as its own class, its parameters already copied.
    const Derived& CopyParametersFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
    {
        const auto& source = static_cast<const Derived&>(other);
        std::copy(std::begin(source.parameters), std::end(source.parameters), std::begin(parameters));
        return source;
    }

    // Each channel renders through the sampler makeSampler(ch) returns,
    // called as sampler(x, lanes) -> y after the lanes have stepped; settle(ch)
    // runs once the channel's frames are done.
    template <class MakeSampler, class Settle>
    void RenderChannels(const float* const* inputs, float* const* outputs, uint32_t frames, MakeSampler&& makeSampler,
                        Settle&& settle)
    {
        const int32_t channels = RenderedChannels();
        if (frames == 0)
            return;
        for (int32_t ch = 0; ch < channels; ++ch) {
            sv::LaneWalk<Lanes> walk(smoother);
            const float* in = inputs[ch];
            float* out = outputs[ch];
            auto sampler = makeSampler(ch);
            for (uint32_t i = 0; i < frames; ++i) {
                walk.Advance();
                out[i] = sampler(in[i], walk.value);
            }
            settle(ch);
            if (ch == channels - 1)
                smoother.current = walk.value;
        }
    }
};

} // namespace OV::TESSAROFX

#pragma once
// Reading a voice's sample at its pitch: the 4-point Lagrange resamplers every
// reader shares, the windowed-sinc taps, the span dispatcher of the sampler
// render and the clearing of a stopped voice's block tail. Audio-thread code:
// nothing here allocates.

#include <algorithm>
#include <cmath>
#include <cstdint>

class BRenderThreadArea;
struct BLoopWindow;
struct BSincTable;
struct BVoice;

// The largest step the readers take per output frame: the sinc window of
// the widest table at this ratio still fits the area's gather scratch.
constexpr float kMaxReadRatio = 256.0f;

// A ratio as a fixed-point step, clamped to 0 .. kMaxReadRatio (NaN gives 0).
inline int64_t ResampleStep(float ratio)
{
    return ratio > 0.0f ? int64_t(double(std::min(ratio, kMaxReadRatio)) * 4294967296.0 + 0.5) : 0;
}

// A play position: frame index plus a fraction in [0, 1), the fraction in
// units of 2^-32. Steps are fixed-point too, so a run of frames moves by
// exact additions: every reader, however a span is cut, lands on the same
// positions, and no float round trip chains one frame to the next.
struct BResamplePosition {
    int32_t index = 0;
    uint32_t fraction = 0;

    static BResamplePosition At(int32_t index, double fraction)
    {
        BResamplePosition p;
        p.index = index;
        p.fraction = uint32_t(std::clamp(fraction, 0.0, 1.0 - 0x1p-32) * 4294967296.0);
        return p;
    }
    // The fraction as the interpolators take it: exact in a float, below 1.
    float Fraction() const { return float(fraction >> 8) * 0x1p-24f; }
    // The whole fraction, for a voice to keep between renders: any less and
    // each render would move the voice by its rounding.
    double ExactFraction() const { return double(fraction) * 0x1p-32; }
    int64_t Fixed() const { return int64_t(index) * 4294967296LL + int64_t(fraction); }
    void SetFixed(int64_t value)
    {
        index = int32_t(value >> 32);
        fraction = uint32_t(uint64_t(value) & 0xffffffffu);
    }
    void Advance(int64_t step) { SetFixed(Fixed() + step); }
    double Value() const { return double(index) + double(fraction) * 0x1p-32; }
    void Set(double value) { SetFixed(int64_t(std::floor(std::clamp(value, -0x1p31, 0x1p31 - 1.0) * 4294967296.0))); }
};

// Third-order Lagrange through y[-1], y[0], y[1], y[2] at t in [0, 1): the
// weights of the four points, and their sum. Every reader goes through these
// two, so all paths round alike.
struct BLagrangeWeights {
    float w[4];
};
inline BLagrangeWeights LagrangeWeights(float t)
{
    const float tp1 = t + 1.0f;
    const float tm1 = t - 1.0f;
    const float tm2 = t - 2.0f;
    return {{-t * tm1 * tm2 * (1.0f / 6.0f), tp1 * tm1 * tm2 * 0.5f, tp1 * t * tm2 * 0.5f, tp1 * t * tm1 * (1.0f / 6.0f)}};
}
inline float ApplyLagrange(const float* w, float ym1, float y0, float y1, float y2)
{
    return ((w[0] * ym1 + w[1] * y0) - w[2] * y1) + w[3] * y2;
}
inline float Lagrange4(float ym1, float y0, float y1, float y2, float t)
{
    return ApplyLagrange(LagrangeWeights(t).w, ym1, y0, y1, y2);
}

// The resamplers read data[index - 1 .. index + 2] around the position and
// stop when `count` outputs are written or the index reaches `end`; they
// return the outputs written. The rate of the variable forms is rate x
// factors[i] per output.
int32_t ResampleMono(const float* data, BResamplePosition& position, float rate, float* out, int32_t count,
                     int32_t end);
// Any number of channels at once (each its own data and output); factors
// may be null.
int32_t ResampleChannels(const float* const* data, int32_t channels, BResamplePosition& position, float rate,
                         const float* factors, float* const* out, int32_t count, int32_t end);
int32_t ResampleMonoVarRate(const float* data, BResamplePosition& position, float rate, const float* factors,
                            float* out, int32_t count, int32_t end);
float ResampleMonoStep(const float* data, BResamplePosition& position, float rate);
float ResampleMonoVarRateStep(const float* data, BResamplePosition& position, float rate, float factor);
// Four interleaved channels per frame in, four outputs per frame out.
int32_t ResampleQuad(const float* data, BResamplePosition& position, float rate, float* out, int32_t count,
                     int32_t end);
int32_t ResampleQuadVarRate(const float* data, BResamplePosition& position, float rate, const float* factors,
                            float* out, int32_t count, int32_t end);
// Advances by up to `count` outputs without writing; stops at the first
// output whose position reaches `end`. Returns the count left.
int32_t SkipFrames(BResamplePosition& position, float rate, int32_t count, int32_t end);



// Taps around position i + fraction, the table stepped by `step` entries per
// input frame. Coefficients for frames i - left .. i + right - 1 go to the
// area's coefficient array; both counts are multiples of 4.
struct BSincTaps {
    int32_t left;
    int32_t right;
};
BSincTaps ComputeSincTaps(BRenderThreadArea& area, const BSincTable& table, float fraction, float step);

// Fills outputs[c][startIndex .. endIndex - 1] of the voice's sample
// channels from the position up to `endPosition` through the loop window.
// The area's per-frame pitch factors, when set, apply from startIndex on.
// Returns the frames produced, or -1 when a block could not be read (the
// outputs of a voice that is not silent are then zeroed).
int32_t ReadVoiceSamples(BRenderThreadArea& area, BVoice& voice, bool pitched,
                         BResamplePosition& position, int32_t endPosition, const BLoopWindow& window, float ratio,
                         float* const* outputs, int32_t endIndex, int32_t startIndex);

// The span as ReadVoiceSamples reads it where one cached block, or one
// block and the next across its edge, holds all of it at one ratio
// (outputs[c][0 .. count - 1]): count when read, 0 with the position where
// it was where the span needs more than that, -1 as ReadVoiceSamples gives
// it when the next block cannot be read.
int32_t ReadHeldSpan(BRenderThreadArea& area, BVoice& voice, bool pitched, BResamplePosition& position,
                     int32_t endPosition, const BLoopWindow& window, float ratio, float* const* outputs,
                     int32_t count);

// Zeroes frames first .. end - 1 of the area's first `channels` channels.
void ClearVoiceTail(BRenderThreadArea& area, int32_t channels, int32_t first, int32_t end);

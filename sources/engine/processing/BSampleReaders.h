#pragma once
// Reading a voice's sample at its pitch: the 4-point Lagrange resamplers every
// reader shares, the windowed-sinc taps, the span dispatcher of the sampler
// render and the clearing of a stopped voice's block tail. Audio-thread code:
// nothing here allocates.

#include <cmath>
#include <cstdint>

class BRenderThreadArea;
struct BLoopWindow;
struct BSincTable;
struct BVoice;

// A play position: frame index plus a fraction in [0, 1).
struct BResamplePosition {
    int32_t index = 0;
    float fraction = 0.0f;

    void Advance(float step)
    {
        const float sum = fraction + step;
        const int32_t whole = int32_t(sum);
        index += whole;
        fraction = sum - float(whole);
    }
    double Value() const { return double(index) + double(fraction); }
    void Set(double value)
    {
        const double whole = std::floor(value);
        index = int32_t(whole);
        fraction = float(value - whole);
        if (fraction >= 1.0f) {
            ++index;
            fraction = 0.0f;
        }
    }
};

// Third-order Lagrange through y[-1], y[0], y[1], y[2] at t in [0, 1).
inline float Lagrange4(float ym1, float y0, float y1, float y2, float t)
{
    const float tp1 = t + 1.0f;
    const float tm1 = t - 1.0f;
    const float tm2 = t - 2.0f;
    return -t * tm1 * tm2 * (1.0f / 6.0f) * ym1 + tp1 * tm1 * tm2 * 0.5f * y0 - tp1 * t * tm2 * 0.5f * y1 +
           tp1 * t * tm1 * (1.0f / 6.0f) * y2;
}

// The resamplers read data[index - 1 .. index + 2] around the position and
// stop when `count` outputs are written or the index reaches `end`; they
// return the outputs written. The rate of the variable forms is rate x
// factors[i] per output.
int32_t ResampleMono(const float* data, BResamplePosition& position, float rate, float* out, int32_t count,
                     int32_t end);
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

// The largest step the readers take per output frame: the sinc window of
// the widest table at this ratio still fits the area's gather scratch.
constexpr float kMaxReadRatio = 256.0f;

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

// Zeroes frames first .. end - 1 of the area's first `channels` channels.
void ClearVoiceTail(BRenderThreadArea& area, int32_t channels, int32_t first, int32_t end);

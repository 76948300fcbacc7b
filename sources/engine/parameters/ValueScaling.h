#pragma once

#include <cmath>

// Mappings between a parameter's stored value and its control position.
// Each family is a struct with two static functions so that descriptors can
// point at them; families with constants are instantiated once per range.
// All arithmetic is 32-bit float unless noted: the constants are part of how
// every control feels and are kept exactly.
namespace ValueScaling
{
// A NaN input yields the lower bound.
inline float Clamp(float x, float lo, float hi)
{
    return x >= lo ? (x <= hi ? x : hi) : lo;
}
inline float Clamp01(float x) { return Clamp(x, 0.0f, 1.0f); }

struct LinearMap
{
    static float ToNormalized(float v) { return v; }
    static float FromNormalized(float n) { return n; }
};

struct BipolarMap
{
    static float ToNormalized(float v) { return Clamp(v, -1.0f, 1.0f); }
    static float FromNormalized(float n) { return (Clamp(n, -1.0f, 1.0f) * 0.5f + 0.5f) * 2.0f - 1.0f; }
};

// Times and sizes with a fine low end: e^(n K + L) - 2, with L = ln(lo + 2),
// K = ln((hi + 2) / (lo + 2)) and R = 1 / K as stored constants.
template <float K, float L, float R>
struct LogOffsetMap
{
    static float FromNormalized(float n) { return std::exp(Clamp01(n) * K + L) - 2.0f; }
    // Values at or below -2 have no logarithm; the clamp turns them into 0.
    static float ToNormalized(float v) { return Clamp01((std::log(v + 2.0f) - L) * R); }
};

using LogOffset0To10002 = LogOffsetMap<8.517593f, 0.6931472f, 0.11740406f>;
using LogOffset0To2500 = LogOffsetMap<7.1316986f, 0.6931472f, 0.14021905f>;
using LogOffset5To2500 = LogOffsetMap<5.878936f, 1.9459101f, 0.17009881f>;
using LogOffset40To2500 = LogOffsetMap<4.0871763f, 3.7376697f, 0.24466771f>;
using LogOffset03To100 = LogOffsetMap<3.7920637f, 0.8329091f, 0.26370865f>;
using LogOffset1To1000 = LogOffsetMap<5.811141f, 1.0986123f, 0.17208324f>;
using LogOffset50To2500 = LogOffsetMap<3.8736022f, 3.9512436f, 0.25815764f>;
using LogOffset10To1000 = LogOffsetMap<4.4248466f, 2.4849067f, 0.22599654f>;
using LogOffset005To30 = LogOffsetMap<2.7478962f, 0.7178398f, 0.3639148f>;
using LogOffset05To70 = LogOffsetMap<3.3603754f, 0.91629076f, 0.2975858f>;
using LogOffset100To5000 = LogOffsetMap<3.8926206f, 4.624973f, 0.25689635f>;
using LogOffset0To180 = LogOffsetMap<4.5108595f, 0.6931472f, 0.22168724f>;
using LogOffset5To2900 = LogOffsetMap<6.0272455f, 1.9459101f, 0.16591327f>;
using LogOffset0To15000 = LogOffsetMap<8.922792f, 0.6931472f, 0.11207254f>;
using LogOffset0To25000 = LogOffsetMap<9.433565f, 0.6931472f, 0.10600447f>;
using LogOffset0To300 = LogOffsetMap<5.0172796f, 0.6931472f, 0.1993112f>;

// 20 Hz to 20 kHz, 20 * 1000^n.
struct LogFrequencyMap
{
    static float FromNormalized(float n);
    static float ToNormalized(float v);
};

// The equalizer's frequencies: neither direction clamped, the way up in double.
struct LogFrequencyMapUnclamped
{
    static float FromNormalized(float n);
    static float ToNormalized(float v);
};

// Gain factors up to maxGain (1, 4 or 16): gain = n^3 * maxGain.
template <float MaxGain>
struct CubicGainMap
{
    static float FromNormalized(float n) { return Clamp01(n * n * n) * MaxGain; }
    static float ToNormalized(float v) { return std::pow(Clamp01(v * (1.0f / MaxGain)), 0.33333334f); }
};

using CubicGainMap1 = CubicGainMap<1.0f>;
using CubicGainMap4 = CubicGainMap<4.0f>;
using CubicGainMap16 = CubicGainMap<16.0f>;

// Envelope sustain. Not clamped, but a negative level has no cube root and
// maps to 0 instead of NaN.
struct CubeRootMap
{
    static float ToNormalized(float v);
    static float FromNormalized(float n) { return n * n * n; }
};

// A negative value has no square root and maps to 0 instead of NaN.
struct SquareMap
{
    static float ToNormalized(float v);
    static float FromNormalized(float n) { return n * n; }
};

struct SignedCubeMap
{
    static float ToNormalized(float v);
    static float FromNormalized(float n) { return n * n * n; }
};

// Linear lo..lo + span with the stored reciprocal factor.
template <float Lo, float Span, float Factor>
struct RangeMap
{
    static float FromNormalized(float n) { return Clamp01(n) * Span + Lo; }
    static float ToNormalized(float v) { return Clamp01((v - Lo) * Factor); }
};

using Range0To24 = RangeMap<0.0f, 24.0f, 0.041666668f>;
using RangeMinus54ToMinus6 = RangeMap<-54.0f, 48.0f, 0.020833334f>;
using RangeMinus68ToMinus3 = RangeMap<-68.0f, 65.0f, 0.015384615f>;
using RangeThirdTo3 = RangeMap<0.33333334f, 2.6666667f, 0.375f>;
using Range01To1 = RangeMap<0.1f, 0.9f, 1.1111112f>;
using Range0To5 = RangeMap<0.0f, 5.0f, 0.2f>;
using Range05To15 = RangeMap<0.5f, 1.0f, 1.0f>;

// Delay time in ms: the way up is not clamped, the way down only at the top.
struct Range0To2000
{
    static float FromNormalized(float n) { return n * 2000.0f; }
    static float ToNormalized(float v);
};

template <float M>
struct BipolarRangeMap
{
    static float FromNormalized(float n) { return (Clamp(n, -1.0f, 1.0f) * 0.5f + 0.5f) * (2.0f * M) - M; }
    static float ToNormalized(float v) { return Clamp((v + M) * (1.0f / M) - 1.0f, -1.0f, 1.0f); }
};

using BipolarRange18 = BipolarRangeMap<18.0f>;
using BipolarRange24 = BipolarRangeMap<24.0f>;
using BipolarRange36 = BipolarRangeMap<36.0f>;
using BipolarRange3 = BipolarRangeMap<3.0f>;

// Pulse width 0.05 to 0.95 on a bipolar control.
struct PulseWidthMap
{
    static float FromNormalized(float n);
    static float ToNormalized(float v);
};

// Playback speed 0..8 with 1 in the middle of the bipolar control.
struct SpeedMap
{
    static float FromNormalized(float n);
    static float ToNormalized(float v);
};

// Compressor ratio stored as 1/ratio: 1 down to 0.04.
struct RatioMap
{
    static float FromNormalized(float n);
    static float ToNormalized(float v);
};

// Modulator rate in Hz, about 0.0104 to 212.6 Hz. Works on the float's
// exponent bits instead of calling exp and log: it runs for automation on the
// audio thread.
struct FastLfoFrequencyMap
{
    static float FromNormalized(float n);
    static float ToNormalized(float v);
};

struct SwitchMap
{
    static float ToNormalized(float v) { return v; }
    static float FromNormalized(float n) { return n > 0.5f ? 1.0f : 0.0f; }
};

// The bus compressor's six steps.
struct SixStepMap
{
    static float ToNormalized(float v) { return v; }
    static float FromNormalized(float n);
};

// Chorus, flanger and phaser speed, 0.05 Hz to 8 Hz.
struct EffectRateMap
{
    static float FromNormalized(float n);
    static float ToNormalized(float v);
};
} // namespace ValueScaling

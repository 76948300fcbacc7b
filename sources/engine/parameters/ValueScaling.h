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

// The families with constants take them from the named range that derives from
// them (float template arguments are beyond clang 14).

// Times and sizes with a fine low end: e^(n K + L) - 2, with L = ln(lo + 2),
// K = ln((hi + 2) / (lo + 2)) and R = 1 / K as stored constants.
template <class Range>
struct LogOffsetMap
{
    static float FromNormalized(float n) { return std::exp(Clamp01(n) * Range::K + Range::L) - 2.0f; }
    // Values at or below -2 have no logarithm; the clamp turns them into 0.
    static float ToNormalized(float v) { return Clamp01((std::log(v + 2.0f) - Range::L) * Range::R); }
};

struct LogOffset0To10002 : LogOffsetMap<LogOffset0To10002> {
    static constexpr float K = 8.517593f, L = 0.6931472f, R = 0.11740406f;
};
struct LogOffset0To2500 : LogOffsetMap<LogOffset0To2500> {
    static constexpr float K = 7.1316986f, L = 0.6931472f, R = 0.14021905f;
};
struct LogOffset5To2500 : LogOffsetMap<LogOffset5To2500> {
    static constexpr float K = 5.878936f, L = 1.9459101f, R = 0.17009881f;
};
struct LogOffset40To2500 : LogOffsetMap<LogOffset40To2500> {
    static constexpr float K = 4.0871763f, L = 3.7376697f, R = 0.24466771f;
};
struct LogOffset03To100 : LogOffsetMap<LogOffset03To100> {
    static constexpr float K = 3.7920637f, L = 0.8329091f, R = 0.26370865f;
};
struct LogOffset1To1000 : LogOffsetMap<LogOffset1To1000> {
    static constexpr float K = 5.811141f, L = 1.0986123f, R = 0.17208324f;
};
struct LogOffset50To2500 : LogOffsetMap<LogOffset50To2500> {
    static constexpr float K = 3.8736022f, L = 3.9512436f, R = 0.25815764f;
};
struct LogOffset10To1000 : LogOffsetMap<LogOffset10To1000> {
    static constexpr float K = 4.4248466f, L = 2.4849067f, R = 0.22599654f;
};
struct LogOffset005To30 : LogOffsetMap<LogOffset005To30> {
    static constexpr float K = 2.7478962f, L = 0.7178398f, R = 0.3639148f;
};
struct LogOffset05To70 : LogOffsetMap<LogOffset05To70> {
    static constexpr float K = 3.3603754f, L = 0.91629076f, R = 0.2975858f;
};
struct LogOffset100To5000 : LogOffsetMap<LogOffset100To5000> {
    static constexpr float K = 3.8926206f, L = 4.624973f, R = 0.25689635f;
};
struct LogOffset0To180 : LogOffsetMap<LogOffset0To180> {
    static constexpr float K = 4.5108595f, L = 0.6931472f, R = 0.22168724f;
};
struct LogOffset5To2900 : LogOffsetMap<LogOffset5To2900> {
    static constexpr float K = 6.0272455f, L = 1.9459101f, R = 0.16591327f;
};
struct LogOffset0To15000 : LogOffsetMap<LogOffset0To15000> {
    static constexpr float K = 8.922792f, L = 0.6931472f, R = 0.11207254f;
};
struct LogOffset0To25000 : LogOffsetMap<LogOffset0To25000> {
    static constexpr float K = 9.433565f, L = 0.6931472f, R = 0.10600447f;
};
struct LogOffset0To300 : LogOffsetMap<LogOffset0To300> {
    static constexpr float K = 5.0172796f, L = 0.6931472f, R = 0.1993112f;
};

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
template <class Range>
struct CubicGainMap
{
    static float FromNormalized(float n) { return Clamp01(n * n * n) * Range::MaxGain; }
    static float ToNormalized(float v) { return std::pow(Clamp01(v * (1.0f / Range::MaxGain)), 0.33333334f); }
};

struct CubicGainMap1 : CubicGainMap<CubicGainMap1> { static constexpr float MaxGain = 1.0f; };
struct CubicGainMap4 : CubicGainMap<CubicGainMap4> { static constexpr float MaxGain = 4.0f; };
struct CubicGainMap16 : CubicGainMap<CubicGainMap16> { static constexpr float MaxGain = 16.0f; };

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
template <class Range>
struct RangeMap
{
    static float FromNormalized(float n) { return Clamp01(n) * Range::Span + Range::Lo; }
    static float ToNormalized(float v) { return Clamp01((v - Range::Lo) * Range::Factor); }
};

struct Range0To24 : RangeMap<Range0To24> {
    static constexpr float Lo = 0.0f, Span = 24.0f, Factor = 0.041666668f;
};
struct RangeMinus54ToMinus6 : RangeMap<RangeMinus54ToMinus6> {
    static constexpr float Lo = -54.0f, Span = 48.0f, Factor = 0.020833334f;
};
struct RangeMinus68ToMinus3 : RangeMap<RangeMinus68ToMinus3> {
    static constexpr float Lo = -68.0f, Span = 65.0f, Factor = 0.015384615f;
};
struct RangeThirdTo3 : RangeMap<RangeThirdTo3> {
    static constexpr float Lo = 0.33333334f, Span = 2.6666667f, Factor = 0.375f;
};
struct Range01To1 : RangeMap<Range01To1> {
    static constexpr float Lo = 0.1f, Span = 0.9f, Factor = 1.1111112f;
};
struct Range0To5 : RangeMap<Range0To5> { static constexpr float Lo = 0.0f, Span = 5.0f, Factor = 0.2f; };
struct Range05To15 : RangeMap<Range05To15> { static constexpr float Lo = 0.5f, Span = 1.0f, Factor = 1.0f; };

// Delay time in ms: the way up is not clamped, the way down only at the top.
struct Range0To2000
{
    static float FromNormalized(float n) { return n * 2000.0f; }
    static float ToNormalized(float v);
};

template <class Range>
struct BipolarRangeMap
{
    static float FromNormalized(float n)
    {
        return (Clamp(n, -1.0f, 1.0f) * 0.5f + 0.5f) * (2.0f * Range::M) - Range::M;
    }
    static float ToNormalized(float v) { return Clamp((v + Range::M) * (1.0f / Range::M) - 1.0f, -1.0f, 1.0f); }
};

struct BipolarRange18 : BipolarRangeMap<BipolarRange18> { static constexpr float M = 18.0f; };
struct BipolarRange24 : BipolarRangeMap<BipolarRange24> { static constexpr float M = 24.0f; };
struct BipolarRange36 : BipolarRangeMap<BipolarRange36> { static constexpr float M = 36.0f; };
struct BipolarRange3 : BipolarRangeMap<BipolarRange3> { static constexpr float M = 3.0f; };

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

#include "engine/parameters/ValueScaling.h"

#include "dsp/BufferKernels.h"
#include "engine/parameters/EffectValueConversions.h"

#include <bit>
#include <cfloat>
#include <cstdint>

namespace ValueScaling
{
namespace
{
// Floor by truncation, corrected for negative non-integers.
float FloorByTruncation(float x)
{
    const float t = static_cast<float>(static_cast<int32_t>(x));
    return (x < 0.0f && t != x) ? t - 1.0f : t;
}

float SignedCubeRoot(float t)
{
    return t >= 0.0f ? std::pow(t, 0.33333334f) : -std::pow(-t, 0.33333334f);
}
} // namespace

float LogFrequencyMap::FromNormalized(float n)
{
    return std::exp(Clamp01(n) * 6.907755f + 2.9957323f);
}

float LogFrequencyMap::ToNormalized(float v)
{
    // log of 0 or a negative value is -inf or NaN; the clamp turns both into 0.
    return Clamp01((std::log(v) - 2.9957323f) * 0.14476484f);
}

float LogFrequencyMapUnclamped::FromNormalized(float n)
{
    return static_cast<float>(std::exp(static_cast<double>(n) * 6.907755278982137 + 2.995732273553991));
}

float LogFrequencyMapUnclamped::ToNormalized(float v)
{
    // Unclamped, so a frequency of 0 or below would give -inf or NaN; the
    // smallest normal float keeps the result finite and the order intact.
    const float positive = v >= FLT_MIN ? v : FLT_MIN;
    return (std::log(positive) - 2.9957323f) * 0.14476483f;
}

float CubeRootMap::ToNormalized(float v)
{
    return v > 0.0f ? std::pow(v, 0.33333334f) : 0.0f;
}

float SquareMap::ToNormalized(float v)
{
    return v > 0.0f ? std::sqrt(v) : 0.0f;
}

float SignedCubeMap::ToNormalized(float v)
{
    return SignedCubeRoot(v);
}

float Range0To2000::ToNormalized(float v)
{
    const float n = v * 0.0005f;
    return n < 1.0f ? n : 1.0f;
}

float PulseWidthMap::FromNormalized(float n)
{
    return (Clamp(n, -1.0f, 1.0f) * 0.5f + 0.5f) * 0.9f + 0.05f;
}

float PulseWidthMap::ToNormalized(float v)
{
    return Clamp((v - 0.05f) * 2.2222223f - 1.0f, -1.0f, 1.0f);
}

float SpeedMap::FromNormalized(float n)
{
    return Clamp((std::pow(7.0f, n * n * n + 1.0f) - 1.0f) * 0.16666667f, 0.0f, 8.0f);
}

float SpeedMap::ToNormalized(float v)
{
    const float t = std::log(Clamp(v, 0.0f, 8.0f) * 6.0f + 1.0f) * 0.5138983f - 1.0f;
    return SignedCubeRoot(t);
}

float RatioMap::FromNormalized(float n)
{
    return std::exp(Clamp01(1.0f - n) * 3.218876f - 3.218876f);
}

float RatioMap::ToNormalized(float v)
{
    return 1.0f - Clamp01((std::log(v) + 3.218876f) * 0.31066746f);
}

float FastLfoFrequencyMap::FromNormalized(float n)
{
    return FastExp2(Clamp01(n) * 14.316152f - 6.584316f);
}

float FastLfoFrequencyMap::ToNormalized(float v)
{
    const float x = static_cast<float>(std::bit_cast<int32_t>(v)) * (1.0f / 8388608.0f) - 127.0f;
    const float f = x - FloorByTruncation(x);
    const float n = ((f - f * f) * 0.24024966f + x * 0.6931472f + 4.567714f) * 0.10066117f;
    return Clamp01(n);
}

float SixStepMap::FromNormalized(float n)
{
    return snapToSixth(n);
}

float EffectRateMap::FromNormalized(float n)
{
    return std::exp(Clamp01(n) * 5.075174f - 2.9957323f);
}

float EffectRateMap::ToNormalized(float v)
{
    return Clamp01((std::log(v) + 2.9957323f) * 0.19703758f);
}
} // namespace ValueScaling

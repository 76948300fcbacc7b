#include "dsp/StateVariableFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

// Limits that keep every coefficient finite and the filter stable: the
// trapezoidal structure is stable for any g >= 0 and k > 0.
constexpr float svfMinQuality = 1.0e-3f;
constexpr float svfMaxQuality = 1.0e3f;
constexpr float svfMaxGainDb = 120.0f;

} // namespace

void StateVariableFilter::design(float frequency, float quality, float gainDb, int type, float sampleRate)
{
    if (type != lowShelf && type != highShelf && type != bell)
        return;
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || std::isnan(frequency) || std::isnan(quality) ||
        std::isnan(gainDb))
        return;
    // Up to half the rate the tangent series stays positive and finite.
    frequency = std::clamp(frequency, 0.0f, 0.5f * sampleRate);
    quality = std::clamp(quality, svfMinQuality, svfMaxQuality);
    gainDb = std::clamp(gainDb, -svfMaxGainDb, svfMaxGainDb);

    const float a = std::pow(10.0f, 0.025f * gainDb);
    const float w = static_cast<float>(static_cast<double>(frequency) * std::numbers::pi / static_cast<double>(sampleRate));
    const float w2 = w * w;
    const float w3 = w2 * w;
    const float w5 = w3 * w2;
    const float g0 = w + w3 * 0.33333334f + w5 * 0.13333334f;

    switch (type) {
    case lowShelf:
        g = g0 / std::sqrt(a);
        k = 1.0f / quality;
        m0 = 1.0f;
        m1 = k * (a - 1.0f);
        m2 = a * a - 1.0f;
        break;
    case highShelf:
        g = g0 * std::sqrt(a);
        k = 1.0f / quality;
        m0 = a * a;
        m1 = k * (1.0f - a) * a;
        m2 = 1.0f - a * a;
        break;
    default:
        g = g0;
        k = 1.0f / (a * quality);
        m0 = 1.0f;
        m1 = k * (a * a - 1.0f);
        m2 = 0.0f;
        break;
    }
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

} // namespace OV::DSP

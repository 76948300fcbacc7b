#include "engine/filters/BFilterVowel.h"

#include "engine/filters/LegacyPoleSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace LegacyPoleSupport;

void BFilterVowelBase::ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    ProcessParallel(context, offset, count, overwrite);
}

void BFilterVowelBase::GetMagnitudeResponse(double* values, int32_t count)
{
    GetParallelResponse(values, count);
}

void BFilterVowelBase::UpdateVowel(const BVowelShape& shape, float cutoff, float resonance)
{
    lastCutoff = cutoff;
    lastResonance = resonance;
    const double r = 1.0 - static_cast<double>(Finite(resonance));
    const double c = std::clamp(1.0 - r * r, 0.0, 1.0);
    // Out-of-range positions clamp to the ends of the vowel sweep.
    const float a = std::clamp(Finite(cutoff), 0.0f, 1.0f);
    const float l = std::clamp((a + 0.002f) * cutoffScale, 0.0f, 1.0f);
    const auto m = static_cast<float>(l * std::numbers::pi / 2.0);
    const double f = shape.lowResonanceBase + shape.lowResonanceSlope * c;
    const double d = shape.highResonanceBase + shape.highResonanceSlope * c;
    // The fixed parts of the formant angles are radians at 44.1 kHz; scaled to
    // the rate (m already is), the formants keep their frequencies in Hz.
    const double toRate = rate > 0.0f ? 44100.0 / rate : 1.0;
    const auto lowAngle = static_cast<float>(
        static_cast<float>(shape.lowAngleBase * toRate + shape.lowAngleSlope * m) * kLowPassCorrection);
    const auto highAngle = static_cast<float>(shape.highAngleBase * toRate + shape.highAngleSlope * m);
    const double g = (1.0 - d) * 0.68 + 0.32;
    // The second formant is what the filter reports as its cutoff.
    omega = highAngle;
    BuildSection(0, LegacyFilterMath::LowPassFactor(lowAngle), false, 0.647, 6.294, f);
    BuildSection(1, LegacyFilterMath::HighPassFactor(static_cast<float>(highAngle * kHighPassCorrection)), true, 0.3,
                 0.796, d);
    const auto& A = SectionA();
    const auto& B = SectionB();
    ScaleNumerator(0, g * (1.0 - A.a1 - A.a2) / (static_cast<double>(A.b0) + A.b1 + A.b2));
    ScaleNumerator(1, g * (1.0 + B.a1 - B.a2) / (static_cast<double>(B.b0) - B.b1 + B.b2));
}

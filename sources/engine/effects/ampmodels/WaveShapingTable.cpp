#include "engine/effects/ampmodels/WaveShapingTable.h"

#include <cmath>

namespace OV::DSP {

namespace {

constexpr int32_t kLast = WaveShapingTableBase::kSize - 1;

// The curve's value at position p, linear between samples and along the end
// segments beyond them; `index` and `slope` tell the segment used.
struct SegmentAt {
    int32_t index;
    double value;
    double slope;
};

SegmentAt segmentAt(const double* curve, double p)
{
    // Clamped before the cast: a position far outside, or NaN, takes an end.
    const double clamped = p > 0.0 ? (p < kLast ? p : kLast) : 0.0;
    const auto j = static_cast<int32_t>(clamped);
    const double value = curve[j];
    const double slope = j < kLast ? curve[j + 1] - value : value - curve[kLast - 1];
    return {j, value, slope};
}

// x = low + h curve(x), solved segment by segment from o = 0; ends when the
// solution lies in the segment tried or past an end of the table. False when
// a segment is parallel to the line or the search does not settle.
bool solveRestingValue(const double* curve, double low, double h, double& o)
{
    o = 0.0;
    // The models' curves settle in at most four passes.
    constexpr int32_t kMaxPasses = 2 * WaveShapingTableBase::kSize;
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
        const SegmentAt s = segmentAt(curve, h * o + low);
        const double denominator = 1.0 - h * s.slope;
        if (denominator == 0.0 || !std::isfinite(denominator))
            return false;
        const double u = (h * s.value + low - s.index) / denominator;
        o = s.value + s.slope * u;
        if (!std::isfinite(o))
            return false;
        const bool before = u < 0.0 && s.index != 0;
        const bool after = u >= 1.0 && s.index != kLast;
        if (!before && !after)
            return true;
    }
    return false;
}

} // namespace

bool WaveShapingTableBase::prepare(bool solveOperatingPoint, float bias, float gain, float feedback,
                                   bool feedbackInBias)
{
    const double* curve = getTableData();
    const float scale = gain * 256.0f;
    const float h = feedbackInBias ? scale * feedback : 0.0f;
    const float low = bias * 256.0f - h;
    double o = 0.0;
    if (solveOperatingPoint && !solveRestingValue(curve, low, h, o))
        return false;
    inputScale = scale;
    outputOffset = static_cast<float>(o);
    feedbackScale = feedback * inputScale;
    const float x0 = low + h * outputOffset;
    integerOffset = static_cast<int32_t>(x0 + 0.5f);
    fractionalOffset = x0 - static_cast<float>(integerOffset);
    for (int32_t j = 0; j < kLast; ++j)
        segments[j] = {static_cast<float>(curve[j] - o), static_cast<float>(curve[j + 1] - curve[j])};
    segments[kLast] = {static_cast<float>(curve[kLast] - o), static_cast<float>(curve[kLast] - curve[kLast - 1])};
    return true;
}

} // namespace OV::DSP

#include "engine/effects/ampmodels/WaveShapingTable.h"

#include <algorithm>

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
    const int32_t j = std::clamp(static_cast<int32_t>(p), 0, kLast);
    const double value = curve[j];
    const double slope = j < kLast ? curve[j + 1] - value : value - curve[kLast - 1];
    return {j, value, slope};
}

// x = low + h curve(x), solved segment by segment from o = 0; ends when the
// solution lies in the segment tried or past an end of the table.
double solveRestingValue(const double* curve, double low, double h)
{
    double o = 0.0;
    // The given curves settle in at most four passes; the bound keeps a
    // curve that oscillates between two segments from hanging preparation.
    for (int32_t pass = 0; pass < 2 * WaveShapingTableBase::kSize; ++pass) {
        const SegmentAt s = segmentAt(curve, h * o + low);
        const double u = (h * s.value + low - s.index) / (1.0 - h * s.slope);
        o = s.value + s.slope * u;
        const bool before = u < 0.0 && s.index != 0;
        const bool after = u >= 1.0 && s.index != kLast;
        if (!before && !after)
            break;
    }
    return o;
}

} // namespace

void WaveShapingTableBase::prepare(bool solveOperatingPoint, float bias, float gain, float feedback,
                                   bool feedbackInBias)
{
    const double* curve = getTableData();
    inputScale = gain * 256.0f;
    const float h = feedbackInBias ? inputScale * feedback : 0.0f;
    const float low = bias * 256.0f - h;
    const double o = solveOperatingPoint ? solveRestingValue(curve, low, h) : 0.0;
    outputOffset = static_cast<float>(o);
    feedbackScale = feedback * inputScale;
    const float x0 = low + h * outputOffset;
    integerOffset = static_cast<int32_t>(x0 + 0.5f);
    fractionalOffset = x0 - static_cast<float>(integerOffset);
    for (int32_t j = 0; j < kLast; ++j)
        segments[j] = {static_cast<float>(curve[j] - o), static_cast<float>(curve[j + 1] - curve[j])};
    segments[kLast] = {static_cast<float>(curve[kLast] - o), static_cast<float>(curve[kLast] - curve[kLast - 1])};
}

} // namespace OV::DSP

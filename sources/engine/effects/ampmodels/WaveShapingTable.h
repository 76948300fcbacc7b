#pragma once
// A wave shaper's transfer curve made ready for the render: 256 segments of
// value and slope, shifted so that the stage at rest gives zero output.
// Prepared once when its model initialises (editing thread), read-only after;
// the render evaluates it with one clamped lookup and one multiply-add.

#include <cstdint>

namespace OV::DSP {

class WaveShapingTableBase {
public:
    static constexpr int32_t kSize = 256;

    struct Segment {
        float value = 0.0f;
        float slope = 0.0f;
    };

    virtual ~WaveShapingTableBase() = default;
    // The curve: 256 samples over the stage's normalised drive range.
    virtual const double* getTableData() const = 0;

    // Scales the curve for the stage's gain and, when asked, solves its
    // resting position: x = bias * 256 + h (curve(x) - 1) with feedbackInBias
    // (h = gain * 256 * feedback), x = bias * 256 without. False, with the
    // table left as it was, when no resting position can be found.
    bool prepare(bool solveOperatingPoint, float bias, float gain, float feedback, bool feedbackInBias);

    // The stage's output for input s and its feedback signal f; beyond the
    // table the end segments run on as straight lines.
    float evaluate(float s, float f = 0.0f) const
    {
        const float x = s * inputScale + fractionalOffset + feedbackScale * f;
        const float lo = static_cast<float>(-integerOffset);
        const float hi = static_cast<float>(kSize - 1 - integerOffset);
        // Written so that a NaN input takes the first segment, not a wild index.
        const float clamped = x > lo ? (x < hi ? x : hi) : lo;
        const int32_t j = static_cast<int32_t>(clamped - lo);
        const Segment& segment = segments[j];
        return segment.value + segment.slope * (x - (static_cast<float>(j) + lo));
    }

    int32_t integerOffset = 0;
    float fractionalOffset = 0.0f;
    float inputScale = 0.0f;
    float feedbackScale = 0.0f;
    float outputOffset = 0.0f;
    Segment segments[kSize]{};
};

} // namespace OV::DSP

#pragma once
// What a model's render reads of one prepared wave-shaping table besides its
// segments: the resting position's fraction and the clamp bounds, in table
// steps. The result is taken relative to the table's output at rest, so a
// stage at rest gives exactly zero whatever the float rounding of its
// segments. It holds no pointer, so a voice's copy of a model reads its own
// table. Bound when the model prepares; read-only in the render.

#include "engine/effects/ampmodels/WaveShapingTable.h"

#include <cstdint>

namespace OV::DSP {

struct ShaperLookup {
    float bias = 0.0f;
    float lower = 0.0f;
    float upper = 0.0f;
    float rest = 0.0f;

    void bind(const WaveShapingTableBase& table)
    {
        bias = table.fractionalOffset;
        lower = static_cast<float>(-table.integerOffset);
        upper = static_cast<float>(WaveShapingTableBase::kSize - 1 - table.integerOffset);
        rest = 0.0f;
        rest = shape(table, bias);
    }

    // For a stage whose absolute output the model needs (a power tube's current).
    void bindAbsolute(const WaveShapingTableBase& table)
    {
        bind(table);
        rest = 0.0f;
    }

    // `u` in table steps relative to the resting index. Beyond the table the
    // input stops at its ends, so the output never leaves the curve's range;
    // NaN takes the first segment's start.
    float shape(const WaveShapingTableBase& table, float u) const
    {
        const float clamped = u > lower ? (u < upper ? u : upper) : lower;
        const int32_t i = static_cast<int32_t>(clamped - lower);
        const WaveShapingTableBase::Segment& segment = table.segments[i];
        return segment.slope * (clamped - (static_cast<float>(i) + lower)) + segment.value - rest;
    }
};

} // namespace OV::DSP

/*
 * Maps knob positions to taper gains, voicing values and presence/depth grid values by linear
 * interpolation in fixed tables. Each lookup clamps its position to 0..1, splits it into a segment
 * index and a remainder, and caps the index so that the entry after it still exists. No state is
 * kept between calls.
 */
#include "engine/effects/ampmodels/EmberlineCoefficients.h"

#include <algorithm>

namespace OV::DSP::EMBERLINE {

namespace {

constexpr float kTaper[11] = {
    0.0f, 0.016942f, 0.033884f, 0.083176f, 0.112202f, 0.153109f, 0.20893f, 0.298538f, 0.501187f, 0.822243f, 1.0f};
constexpr float kVoicingNotes[12] = {118.5f, 118.5f, 118.5f, 116.08334f, 113.66666f, 111.25f, 108.83334f, 106.41666f,
    104.0f, 104.0f, 104.0f, 104.0f};
constexpr float kVoicingDb[12] = {-8.5f, -8.5f, -8.5f, -7.25f, -6.0f, -4.75f, -3.5f, -2.25f, -1.0f, -1.0f, -1.0f, -1.0f};

// A knob from a file may lie outside 0..1: it reads the nearest end, never
// before or past a table.
float Unit(float x)
{
    // NaN fails the comparison and reads 0, so the integer conversions that follow get a finite
    // value.
    return x > 0.0f ? std::min(x, 1.0f) : 0.0f;
}

struct Place {
    int32_t index;
    float fraction;
};

// Position x of 0..1 over `segments` segments.
Place PlaceOf(float x, int32_t segments)
{
    const float scaled = Unit(x) * static_cast<float>(segments);
    // At x = 1 over 11 segments, scaled is 11 and the cap gives index 10 with fraction 1, which
    // lands on entry 11.
    const int32_t i = std::min(static_cast<int32_t>(scaled), segments - 1);
    return {i, scaled - static_cast<float>(i)};
}

float TaperAt(float scaled)
{
    const int32_t i = std::min(static_cast<int32_t>(scaled), 9);
    return kTaper[i] + (kTaper[i + 1] - kTaper[i]) * (scaled - static_cast<float>(i));
}

float RowAt(const float (&row)[12], float x)
{
    const Place at = PlaceOf(x, 11);
    return row[at.index] + (row[at.index + 1] - row[at.index]) * at.fraction;
}

} // namespace

float PotTaper(float position)
{
    return TaperAt(10.0f * Unit(position));
}

float MasterTaper(float position)
{
    // Travel ends at table position 8, so a fully raised knob gives 0.501187, not 1.
    return TaperAt(8.0f * Unit(position));
}

float VoicingNote(float overdrive)
{
    return RowAt(kVoicingNotes, overdrive);
}

float VoicingDb(float overdrive)
{
    return RowAt(kVoicingDb, overdrive);
}

float PresenceDepth(PresenceDepthGrid grid, float presence, float depth)
{
    const auto& g = kPresenceDepthGrids[grid];
    const Place p = PlaceOf(presence, 11);
    const Place d = PlaceOf(depth, 11);
    const auto along = [&](int32_t row) {
        return g[row][d.index] + (g[row][d.index + 1] - g[row][d.index]) * d.fraction;
    };
    // Blends along depth within two neighbouring presence rows, then between those rows.
    const float first = along(p.index);
    return first + (along(p.index + 1) - first) * p.fraction;
}

} // namespace OV::DSP::EMBERLINE

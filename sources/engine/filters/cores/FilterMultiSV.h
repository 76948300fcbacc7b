#pragma once
// Two state-variable sections whose cutoffs lie half a settable distance
// below (A) and above (B) a centre cutoff: low-pass A plus high-pass B, band A
// plus band B in parallel, or high-pass A into low-pass B.
//
// Render-thread operations one call at a time; the conversions and the
// response also serve the editing thread and read only stored values.

#include "engine/filters/cores/SVBuildingBlocks.h"

#include <cstddef>
#include <cstdint>

namespace OV::TESSAROFX {

class FilterMultiSV final : public SVCoreWith<FilterMultiSV, 4, 8> {
public:
    enum Parameter : uint32_t { Cutoff = 0, Resonance = 1, Distance = 2, Mode = 3 };
    enum Routing : int32_t { ParallelLowHigh = 0, ParallelBands = 1, SerialHighLow = 2 };

    bool init() override;
    bool setSampleRate(float rate, int32_t block) override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t) override;
    void setParameter(uint32_t index, float value) override;
    void copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other) override;

    // A mode outside 0..2 sets no gain and silences the core.
    void setMode(int32_t m);
    void updateCoefficients();

    static float displayValue(uint32_t index, float value);
    static float normalizedValue(uint32_t index, float display);
    void getMagnitudeResponse(double* values, int32_t count) const;

    int32_t mode = SerialHighLow;
    // Low, band, high of A, then of B.
    float gains[6] = {};
    sv::SectionState sectionA;
    sv::SectionState sectionB;
    float serial = 0.0f;
    float outputGain = 0.0f;
    // Band-pass blend of the parallel low/high routing and the resonance, both
    // as the parameters give them (the render ramps towards them).
    float bandWeight = 0.0f;
    float resonance = 0.0f;
    // Smoother lanes: 0 gA, 1 gB, 2 resonance, 3 clip level A, 4 clip level B,
    // 5 half distance in semitones, 6 output gain.
};

// The distance in octaves with one decimal ("%3.1f", always a point); returns
// the length written.
std::size_t FormatBandwidthOctaves(float value, char* text, std::size_t size);
// Octaves typed by the user to the normalised distance; text without a number
// reads as 0 octaves.
float ParseBandwidthOctaves(const char* text);

} // namespace OV::TESSAROFX

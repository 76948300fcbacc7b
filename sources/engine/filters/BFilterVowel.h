#pragma once
// "Vowel A" and "Vowel B": two strongly resonant sections in parallel, a
// low-pass at the first formant and a high-pass at the second. The cutoff
// moves both formants (linearly, without the legacy curve): in Vowel A in
// opposite directions, in Vowel B both upwards. Render thread for the spans
// and the update, preparation thread for SetValue and Reset; no locks.

#include "engine/filters/BFilter4Pole.h"

#include <cstdint>

// The formant constants of one vowel class.
struct BVowelShape {
    double lowResonanceBase, lowResonanceSlope;   // f = base + slope c
    double highResonanceBase, highResonanceSlope; // d = base + slope c
    double lowAngleBase, lowAngleSlope;           // low-pass half-angle = base + slope m
    double highAngleBase, highAngleSlope;         // high-pass half-angle = base + slope m
};

// What both vowel classes share; the shape is the only difference.
class BFilterVowelBase : public BFilter4Pole<float> {
public:
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void GetMagnitudeResponse(double* values, int32_t count) override;
    // The vowel cutoff is not on the legacy curve.
    float CutoffFromHz(float hz) override { return hz * 0.01f; }

protected:
    // Recomputes on every call: there is no early exit.
    void UpdateVowel(const BVowelShape& shape, float cutoff, float resonance);
};

class BFilterVowelA : public BFilterVowelBase {
public:
    static constexpr BVowelShape kShape{0.85, 0.18, 0.2, 0.5, 0.03562, -0.01133, 0.07124, 0.068};
    void UpdateCoefficients(float cutoff, float resonance) override { UpdateVowel(kShape, cutoff, resonance); }
};

class BFilterVowelB : public BFilterVowelBase {
public:
    static constexpr BVowelShape kShape{0.85, 0.22, 0.2, 0.4, 0.01837, 0.0101, 0.052, 0.083};
    void UpdateCoefficients(float cutoff, float resonance) override { UpdateVowel(kShape, cutoff, resonance); }
};

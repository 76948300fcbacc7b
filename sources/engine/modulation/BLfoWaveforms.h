#pragma once
// The seven LFO shapes: sine, rectangle, triangle, sawtooth, random and the
// two mixes of all five. Each renders one value per control tick from
// interpolated band-limited tables; the multi digital mix uses naive shapes
// for everything but the sine.

#include "engine/modulation/BContModTargets.h"
#include "engine/modulation/BLfoBase.h"

#include <cstdint>

class BLfoSine : public BLfoBase {
protected:
    void RenderShape(float* output, int32_t count) override;
};

class BLfoTriangle : public BLfoBase {
protected:
    void RenderShape(float* output, int32_t count) override;
};

// A falling ramp.
class BLfoSawTooth : public BLfoBase {
protected:
    void RenderShape(float* output, int32_t count) override;
};

class BLfoRectangle : public BLfoBasePW {
protected:
    void RenderShape(float* output, int32_t count) override;
};

// A random value held for half a cycle: a new one at phase 0.5 and at the wrap.
class BLfoChaotic : public BLfoBase {
public:
    // Random LFOs draw a fresh seed with their rate.
    void SetValue(float controlRate) override;
    // Seeds the generator and draws the held value; the sequence after it
    // depends only on `seed`.
    void SetSeed(uint32_t seed);

    float heldValue = 0.0f;
    BLfoRandom random;
    double nextChange = 0.5;

protected:
    void RenderShape(float* output, int32_t count) override;
    // A restart reseeds from the clock: voices never play one sequence.
    void OnRestart() override;
};

// Weighted sum of sine, saw (at twice the rate), triangle, rectangle and a
// random value; with `normalize` scaled so the weights' magnitudes sum to at
// most 1.
class BLfoMultiBase : public BLfoBasePW {
public:
    enum Weight : int32_t { kSine, kSaw, kTriangle, kRectangle, kRandom, kWeightCount };

    void SetValue(float controlRate) override;
    void CopyState(const BSoundObj& other) override;
    void SetSeed(uint32_t seed);
    void SetWeights(const float (&values)[kWeightCount], bool normalizeMix);

    float randomValue = 0.0f;
    BLfoRandom random;
    double nextChange = 0.5;
    float weights[kWeightCount] = {};
    uint8_t normalize = 0;

protected:
    void OnRestart() override { nextChange = 0.5; }
    // The random component's timing after a tick's phase step, then the wrap.
    void StepWithRandom();
    // 1 / max(1, sum of |weights|) when normalizing, else 1.
    float MixScale() const;
};

class BLfoMulti : public BLfoMultiBase {
protected:
    void RenderShape(float* output, int32_t count) override;
};

class BLfoMultiDigital : public BLfoMultiBase {
protected:
    void RenderShape(float* output, int32_t count) override;
};

template <int N>
class BLfoSineWithTargets final : public BContModTargets<BLfoSine, N> {};
template <int N>
class BLfoRectangleWithTargets final : public BContModTargets<BLfoRectangle, N> {};
template <int N>
class BLfoTriangleWithTargets final : public BContModTargets<BLfoTriangle, N> {};
template <int N>
class BLfoSawToothWithTargets final : public BContModTargets<BLfoSawTooth, N> {};
template <int N>
class BLfoChaoticWithTargets final : public BContModTargets<BLfoChaotic, N> {};
template <int N>
class BLfoMultiWithTargets final : public BContModTargets<BLfoMulti, N> {};
template <int N>
class BLfoMultiDigitalWithTargets final : public BContModTargets<BLfoMultiDigital, N> {};

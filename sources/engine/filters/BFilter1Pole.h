#pragma once
// The one-pole legacy filters: "Legacy LP1", "Legacy HP1" and "Legacy BP2" (a
// one-pole low-pass and a one-pole high-pass in series). A fixed one-pole
// prototype is moved to the cutoff by an all-pass substitution on every
// coefficient update; resonance is ignored. Render thread for the span and
// the update, preparation thread for SetValue and Reset; no locks.

#include "engine/filters/BFilterBase_MF.h"

#include <cstdint>

class BFilter1Pole : public BFilterBase_MF {
public:
    // Stores the rate and resets, then writes the prototype.
    void SetValue(float sampleRate) override;
    // Stores the rate and retunes the coefficients to it; the state is kept.
    void SetValueDirect(float sampleRate) override;

    // y = a0 x + a1 x1 + b1 y1 at 1 radian per sample. Set from the start as
    // well, so an update before the first SetValue never divides by zero.
    float a0 = 0.2618715167045593f;
    float a1 = 0.2618715167045593f;
    float b1 = 0.29340800642967224f;

protected:
    // The prototype moved by factor K (double precision, rounded to float):
    // y = c0 x + c1 x1 + c2 y1.
    void Transform(double K, float& c0, float& c1, float& c2) const;
    // Low-pass with unity gain at DC, for the half-angle L.
    void DesignLowPass(float halfAngle, double factorScale, float& c0, float& c1, float& c2) const;
    // High-pass with unity gain at half the sample rate.
    void DesignHighPass(float halfAngle, double factorScale, float& c0, float& c1, float& c2) const;
    // The early-exit test of the non-resonant classes; stores the cutoff when it moved.
    bool CutoffUnchanged(float cutoff);
};

class BFilter1Pole_1stage : public BFilter1Pole {
public:
    void Reset() override;
    bool IsSounding() const override;
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void GetMagnitudeResponse(double* values, int32_t count) override;

    // x1, y1 per channel.
    float channelState[16][2] = {};
    float c0 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
};

class BFilter1Pole_2stage : public BFilter1Pole {
public:
    void Reset() override;
    bool IsSounding() const override;
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void GetMagnitudeResponse(double* values, int32_t count) override;

    // Per channel: low-pass input, high-pass input (the low-pass output),
    // low-pass output (the same value, for the low-pass feedback), high-pass output.
    float channelState[16][4] = {};
    float l0 = 0.0f;
    float l1 = 0.0f;
    float l2 = 0.0f;
    float h0 = 0.0f;
    float h1 = 0.0f;
    float h2 = 0.0f;
};

class BFilter1PoleLP : public BFilter1Pole_1stage {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;
};

class BFilter1PoleHP : public BFilter1Pole_1stage {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;
};

class BFilter2PoleBP : public BFilter1Pole_2stage {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;
};

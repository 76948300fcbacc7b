#pragma once
// The filters with a modulated cutoff and resonance: targets, smoothing and
// modulation arrays, the legacy cutoff curve with its inverse, and the common
// block render of the legacy filters, which cuts a block into spans that never
// cross a 32-sample control tick while anything moves.

#include "engine/units/BFilterBase.h"

#include <cstdint>

class BFilterBase_MF : public BFilterBase {
public:
    // cutoffScale makes the curve independent of the rate: 44100 / 1.002.
    static constexpr double kCutoffScaleNumerator = 44011.97604790419;
    // Magnitude above which a channel's state still rings.
    static constexpr float kRingingThreshold = 0x1p-20f;

    void SetValue(float sampleRate) override;
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    virtual float CutoffFromHz(float hz) = 0;
    void SnapParameters() override;
    virtual float GetCutoff() const { return cutoffTarget; }
    virtual float GetResonance() const { return resonanceTarget; }
    virtual void SetCutoffModulation(const float* values) { cutoffModulation = values; }
    virtual void SetResonanceModulation(const float* values) { resonanceModulation = values; }
    virtual void SetCutoffModulationHold(uint8_t hold) { cutoffHold = hold; }
    virtual void SetResonanceModulationHold(uint8_t hold) { resonanceHold = hold; }
    virtual bool AreModulationsHeld() const { return cutoffHold != 0 && resonanceHold != 0; }
    virtual bool IsModulated() const { return cutoffModulation != nullptr || resonanceModulation != nullptr; }
    virtual float GetCutoffHz() const;
    virtual float HzToOmega(float hz) const;
    // Leading number of the text, times 1000 with a trailing k; no number is 0 Hz.
    virtual float CutoffFromText(const char* text);

    // Half the digital angular frequency of normalised cutoff c on the legacy
    // curve (before the class's frequency factor), in single precision.
    float CurveAngle(float c) const;
    // Inverse of the curve: first guess, then a walk in steps of 0.001 and 0.0001.
    double CutoffGuessFromOmega(float hz, double multiplier) const;
    float RefineCutoff(float n, float hz, float f1, float f2) const;

    const float* cutoffModulation = nullptr;
    const float* resonanceModulation = nullptr;
    uint8_t cutoffHold = 0;
    uint8_t resonanceHold = 0;
    float cutoffTarget = 0.0f;
    float resonanceTarget = 0.0f;
    // Inputs of the last coefficient computation; -1 forces the next one.
    float lastCutoff = 0.0f;
    float lastResonance = 0.0f;
    float resonanceCurrent = 0.0f;
    float cutoffCurrent = 0.0f;
    // A copied cutoff glides in from the previous one.
    float glideCurrent = 0.0f;
    float glideTarget = 0.0f;
    float omega = 0.0f;
    float cutoffScale = 0.0f;

protected:
    // True when any of the values rings above the threshold.
    static bool IsRinging(const float* values, int32_t count);

private:
    void RenderSpans(BRenderThreadArea& context, bool overwrite, int32_t frames, bool forceStep, bool drumSampler);
};

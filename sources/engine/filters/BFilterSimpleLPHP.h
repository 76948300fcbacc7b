#pragma once
// "Simple LP/HP": a high-pass half and a low-pass half in series. The chain
// runs filters in place, so the low-pass half filters what the high-pass half
// left in the buffers. Set-up goes to both halves; cutoff, resonance and their
// modulation are the low-pass half's; the high-pass half is reached through
// HighPass(). Runs where its voice or bus renders; set-up on the editing thread.

#include "engine/filters/BFilterDJ.h"
#include "engine/filters/BFilterLadder.h"

#include <cstdint>

class BFilterSimpleLPHP : public BFilterBase_MF {
public:
    BFilterSimpleLP& LowPass() { return lowPass; }
    BFilterSimpleHP& HighPass() { return highPass; }

    void SetValue(float sampleRate) override;
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    void SetInputBuffer(float* buffer, int32_t channel) override;
    void SetOutputBuffer(float* buffer, int32_t channel) override;
    void PassThrough() override;
    float* GetOutputBuffer(int32_t channel) const override { return lowPass.GetOutputBuffer(channel); }
    float* GetInputBuffer(int32_t channel) const override { return lowPass.GetInputBuffer(channel); }
    void SetBlockSize(int32_t frames) override;
    void SetChannelCount(int32_t count) override;
    void SetInputChannelCount(int32_t count) override;
    void SetOutputChannelCount(int32_t count) override;
    bool SupportsChannelCount(int32_t count) const override
    {
        return lowPass.SupportsChannelCount(count) && highPass.SupportsChannelCount(count);
    }
    int32_t GetLatency() const override { return lowPass.GetLatency() + highPass.GetLatency(); }
    void OnSendBlock() override;
    void SetInputActive(bool active) override;
    bool IsSounding() const override { return lowPass.IsSounding() || highPass.IsSounding(); }
    // The halves' cores stop only through Reset and an input going away.
    void OnSilent() override {}
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    void GetMagnitudeResponse(double* values, int32_t count) override;
    void ProcessSpan(BRenderThreadArea&, int32_t, int32_t, bool) override {}
    bool HasBandCutoffs() const override { return lowPass.HasBandCutoffs() && highPass.HasBandCutoffs(); }
    void UpdateCoefficients(float, float) override {}
    void SnapParameters() override;

    float CutoffFromHz(float) override { return 0.0f; }
    float GetCutoff() const override { return lowPass.GetCutoff(); }
    float GetResonance() const override { return lowPass.GetResonance(); }
    void SetCutoffModulation(const float* values) override { lowPass.SetCutoffModulation(values); }
    void SetResonanceModulation(const float* values) override { lowPass.SetResonanceModulation(values); }
    void SetCutoffModulationHold(uint8_t hold) override { lowPass.SetCutoffModulationHold(hold); }
    void SetResonanceModulationHold(uint8_t hold) override { lowPass.SetResonanceModulationHold(hold); }
    bool AreModulationsHeld() const override { return lowPass.AreModulationsHeld(); }
    bool IsModulated() const override { return lowPass.IsModulated() || highPass.IsModulated(); }
    float GetCutoffHz() const override { return lowPass.GetCutoffHz(); }
    float HzToOmega(float hz) const override { return lowPass.HzToOmega(hz); }
    float CutoffFromText(const char* text) override { return lowPass.CutoffFromText(text); }

private:
    BFilterSimpleLP lowPass;
    BFilterSimpleHP highPass;
};

#pragma once
// The wavetable oscillator as a source machine: its settings as the group's
// source-mode block gives them.

#include "engine/units/BMachineBase.h"

#include <cstdint>

class BWavetableMachine : public BMachineBase {
public:
    static constexpr int32_t kLastFormMode = 13;
    static constexpr int32_t kLastQuality = 3;

    BWavetableMachine() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    bool HasWavetableParameters() const override { return true; }
    void StartNote(double) override {}

    void SetForm(float value) { form = value; }
    void SetTablePosition(float value) { tablePosition = value; }
    void SetStartPhase(float value) { startPhase = value; }
    void SetPhaseRandom(float value) { phaseRandom = value; }
    // 0 "Linear" to 13 "Quantize"; other values are clamped.
    void SetFormMode(int32_t mode);
    // 0 "Lo-Fi" to 3 "Best"; other values are clamped.
    void SetQuality(int32_t value);
    // 0 the plain family, 1 the inharmonic one.
    void SetFamily(bool inharmonicFamily) { family = inharmonicFamily ? 1 : 0; }
    void SetInharmonic(float value) { inharmonic = value; }

    float form = 0.0f;
    float tablePosition = 0.0f;
    float startPhase = 0.0f;
    float phaseRandom = 0.0f;
    int32_t formMode = 0;
    int32_t quality = 0;
    int32_t family = 0;
    float inharmonic = 0.0f;

protected:
    BWavetableMachine(const BWavetableMachine&) = default;
};

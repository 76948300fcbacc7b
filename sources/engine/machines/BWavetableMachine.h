#pragma once
// The wavetable oscillator as a source machine: its settings as the group's
// source-mode block gives them, the oscillator state and the two smoothing
// ramps of one voice, and the block render that plays the table set bound
// at note start. A voice renders its own copy on the thread that owns it;
// the render allocates, locks and waits for nothing.

#include "dsp/WavetableVoiceHelpers.h"
#include "engine/machines/WavetableRamp.h"
#include "engine/machines/WavetableReading.h"
#include "engine/units/BMachineBase.h"

#include <cstdint>

class BWavetableMachine : public BMachineBase {
public:
    static constexpr int32_t kLastFormMode = 13;
    static constexpr int32_t kLastQuality = 3;

    BWavetableMachine() = default;
    BMachineBase* CloneInto(void* memory) const override;
    // Both ramps cleared, their lengths and the oscillator's rate set.
    void SetValue(float value) override;
    // Lengths and the oscillator's rate only: running ramps go on.
    void SetValueDirect(float value) override;
    // Takes the other machine's settings; a running voice glides to them
    // over the slow ramp.
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    bool HasWavetableParameters() const override { return true; }
    // Binds the table set, sets the ramps to the settings at once and draws
    // the start phase. The position is not used.
    void StartNote(double position) override;

    void SetForm(float value) { form = value; }
    void SetTablePosition(float value) { tablePosition = value; }
    void SetStartPhase(float value) { startPhase = value; }
    void SetPhaseRandom(float value) { phaseRandom = value; }
    // 0 "Linear" to 13 "Quantize"; other values are clamped.
    void SetFormMode(int32_t mode);
    // 0 "Lo-Fi" to 3 "Best"; any other value is "Best".
    void SetQuality(int32_t value);
    // 0 the plain family, 1 the inharmonic one.
    void SetFamily(bool inharmonicFamily) { family = inharmonicFamily ? 1 : 0; }
    void SetInharmonic(float value) { inharmonic = value; }
    // Hz, every block before the render: taken at once by a voice that has
    // none yet, else glided to when it changed (a glide restarted every
    // block would follow the host's buffer length). Values that are not a
    // finite frequency count as 0.
    void SetFrequency(float hz);
    // This block's control buffers (one value per control period of the
    // voice, the first for the period the block starts in) or null.
    void SetPositionModBuffer(const float* values) { positionMod = values; }
    void SetFormModBuffer(const float* values) { formMod = values; }
    void SetInharmonicModBuffer(const float* values) { inharmonicMod = values; }
    // Frames of the voice's 32-frame control period that lie before this
    // block (0..31): the ramps step and the buffers are read on the voice's
    // grid, not on the block's.
    void SetControlPhase(int32_t frames) { controlPhase = frames; }

    // Renders `frames` frames of the voice into the sample's channels of
    // `outputs` (stored, not added); `pitchMod` holds one frequency factor
    // per frame or is null. `frames` is 0 on return.
    void Render(const BVoice& voice, float* const* outputs, int32_t& frames, const float* pitchMod);

    WavetableOscState oscState;
    float form = 0.0f;
    float tablePosition = 0.0f;
    float startPhase = 0.0f;
    float phaseRandom = 0.0f;
    float frequency = 0.0f;
    float inharmonic = 0.5f;
    int32_t formMode = 0;
    int32_t quality = kLastQuality;
    int32_t family = 0;
    int32_t controlPhase = 0;
    bool noteStarted = false;
    const float* positionMod = nullptr;
    const float* formMod = nullptr;
    const float* inharmonicMod = nullptr;
    const WavetableMips* tableSet = nullptr;
    WavetableRamp slowRamp;
    WavetableRamp fastRamp;
    // The voice's own generator of random start phases.
    OV::DSP::WavetablePhaseRandom startPhaseRandom{0x9E3779B9u};

protected:
    BWavetableMachine(const BWavetableMachine&) = default;

private:
    void SetRampLengths(float rate);
};

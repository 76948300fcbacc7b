#pragma once
// The common frame of the LFOs: start phase and restart, the fade-in after a
// restart, and the inputs the voice render wires (start phase; pulse width
// for the shapes that have one). Each shape renders its ticks; the base then
// applies the fade.

#include "engine/modulation/BContModWithFreq.h"
#include "engine/modulation/TempoSyncedRate.h"

#include <cstdint>

class BLfoBase : public BContModWithFreq {
public:
    // The restart's fade state and the state that ends the fade: the gain is
    // state - 0.3, rising from 0 to exactly 1 over the fade ticks.
    static constexpr float kFadeStart = 0.3f;
    static constexpr float kFadeEnd = 1.3f;
    static constexpr double kFadeRatio = 4.333333200878572;

    BLfoBase();
    ~BLfoBase() override = default;

    // Control rate; no fade, restart at phase 0.
    void SetValue(float controlRate) override;
    // Rate and fade settings of the group's LFO; the running phase stays.
    void CopyState(const BSoundObj& other) override;
    // Restart pending, then the shape's ticks, then the fade.
    void Render(float* output, int32_t count) final;
    // Back to the restart phase with the fade from its start.
    void ClearRetrigger(int32_t offset) override;
    void NoteOff(int32_t offset) override {}
    // Never holds a voice.
    bool IsFinished() const override { return true; }
    // Fade and phase of a running LFO of the same kind.
    void CopyPhaseState(const BContMod& other) override;
    void SyncToTime(uint32_t ticks) override;
    virtual bool HasPulseWidth() const { return false; }

    // The fade-in after a restart lasts `ms` at the control rate; 0 (or
    // anything not positive) fades nothing.
    void SetFadeIn(float ms);
    // Start phase (0..1) taken at each restart.
    void SetStartPhase(float value);

    const float* startPhaseInput = nullptr;
    float startPhase = 0.5f;
    uint8_t restartPending = 0;
    double restartPhase = 0.0;
    float fadeState = 1.0f;
    float fadeMultiplier = 1.0f;
    int32_t fadeTicks = 0;
    int32_t fadeRemaining = 0;
    TempoSyncedRate tempoRate;

protected:
    BLfoBase(const BLfoBase& other) = default;
    // Writes `count` values from the current phase, stepping it per tick.
    virtual void RenderShape(float* output, int32_t count) = 0;
    // Seeds the random part when the LFO has one; 0 seeds from the clock.
    virtual void OnRestart() {}
};

// The shapes with a pulse width: rectangle and both multis.
class BLfoBasePW : public BLfoBase {
public:
    void SetValue(float controlRate) override;
    void CopyState(const BSoundObj& other) override;
    bool HasPulseWidth() const override { return true; }

    // Stores 0.05..0.95 and its signed form -1..1 (the base of pulse-width
    // modulation).
    void SetPulseWidth(float value);
    // Pulse width from the input's value at `tick` when one is wired.
    void ReadPulseWidthInput(int32_t tick);

    float pulseWidth = 0.5f;
    const float* pulseWidthInput = nullptr;
    float normalizedPulseWidth = 0.0f;
};

// A random generator per LFO: the same seed gives the same sequence.
struct BLfoRandom {
    // A seed from the monotonic millisecond clock, mixed with a count of
    // seedings so that voices started in the same millisecond differ.
    static uint32_t ClockSeed();
    // Seeds and draws the first value.
    float Seed(uint32_t value)
    {
        state = value;
        return Next();
    }
    // -1 <= value < 1.
    float Next();

    uint32_t state = 0;
};

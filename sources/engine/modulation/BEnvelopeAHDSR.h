#pragma once
// Attack, hold, decay, sustain, release. An internal value x grows or decays
// geometrically by one factor per tick; each stage maps x to the output with
// its own scale and offset, so the attack curve and the exponential decay and
// release cost one multiply-add and one multiply per tick.

#include "engine/modulation/BContModTargets.h"
#include "engine/modulation/BEnvelopeBase.h"

#include <cstdint>

class BEnvelopeAHDSR : public BEnvelopeBase {
public:
    enum Stage : int32_t { kAttack = 0, kHold, kDecay, kSustain, kRelease, kEnd, kStageCount };
    // x runs between these: a decay or release takes x from 1.075 to 0.075.
    static constexpr float kFloor = 0.075f;
    static constexpr float kTop = 1.075f;

    BEnvelopeAHDSR();
    ~BEnvelopeAHDSR() override = default;

    // Stores the control rate and forgets every setting (times 0, sustain 1).
    void SetValue(float controlRate) override;
    // Also takes the other envelope's settings, stage by stage, except those
    // this one took from its own modulation inputs; the running state stays,
    // so a voice's envelope goes on where it is with the edited settings.
    void CopyState(const BSoundObj& other) override;
    void Render(float* output, int32_t count) override;
    // (fraction of the current stage elapsed, stage in words[0]).
    void SetPhase(const BModPhase& phase) override;
    void GetPhase(BModPhase& phase) override;
    // Holding the sustain, not released.
    bool IsOutputConstant() const override { return stage == kSustain && released == 0; }
    float GetConstantOutput() const override { return start[kSustain] - kFloor; }
    void ClearRetrigger(int32_t offset) override;
    // The release starts `tickOffset` ticks into the next render.
    void NoteOff(int32_t tickOffset) override;
    void CopyPhaseState(const BContMod& other) override;
    // No sustain: the decay falls to 0 and ends the envelope; note-offs are
    // ignored.
    void SetOneShot(int32_t on) override { oneShot = on != 0 ? 1 : 0; }

    // Times in milliseconds; curve -1 (slow start) .. 1 (fast start).
    void SetParameters(float curve, float attackMs, float holdMs, float decayMs, float sustain, float releaseMs);
    // Re-reads the inputs of the stages from `firstStage` on; false when no
    // input is wired.
    bool ApplyModulation(int32_t firstStage);

    float value = 0.0f;  // x
    int32_t remaining = 0;
    int32_t stage = kAttack;
    int32_t length[kStageCount] = {};
    float multiplier[kStageCount] = {};
    float start[kStageCount] = {};
    int32_t releaseCountdown = kForever;
    float scale = 0.0f;
    float offset = 0.0f;
    uint8_t oneShot = 0;
    uint8_t released = 0;
    uint8_t curveComputed = 0;
    float attackRatio = 0.0f;
    float attackCurve = 0.0f;
    // Current values of the modulation sums of attack, hold, decay, sustain
    // and release (0..1); null where not modulated.
    const float* inputs[kEnd] = {};
    // Bit per stage whose setting came from an input; CopyState keeps those.
    uint8_t modulatedStages = 0;

private:
    // Loads the current stage: its start value, length and output mapping
    // (a release starts from the output the old mapping gives).
    void EnterStage();
    // Enters the first stage with a length, without touching the flags.
    void Restart();
    void ComputeAttackCurve();
    // Stage lengths and factors from `ticks`; the attack factor also when
    // `attackAnyway`.
    void SetLengths(const int32_t (&ticks)[kEnd], bool attackAnyway);
    int32_t TicksFromMs(float ms) const;
    void AdvanceStage();
};

template <int N>
class BEnvelopeAHDSRWithTargets final : public BContModTargets<BEnvelopeAHDSR, N> {};

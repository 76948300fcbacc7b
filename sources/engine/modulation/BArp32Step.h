#pragma once
// The step modulator: plays a sequence of up to 32 step values at a step
// rate, one value per control tick, looping or holding its last step.

#include "engine/modulation/BContModTargets.h"
#include "engine/modulation/TempoSyncedRate.h"
#include "engine/units/BContMod.h"

#include <cstdint>

class BArp32Step : public BContMod {
public:
    static constexpr int32_t kMaxSteps = 32;
    // Destinations of the modulator's own parameters: its rate and its steps.
    static constexpr int32_t kRateTarget = 22;
    static constexpr int32_t kFirstStepTarget = 131;
    static constexpr int32_t kLastStepTarget = kFirstStepTarget + kMaxSteps - 1;

    BArp32Step();
    ~BArp32Step() override = default;

    // Stores the control rate; the rate scale follows it and the sequence
    // starts again at its first step.
    void SetValue(float value) override;
    void SetValueDirect(float value) override;
    // Takes the other's increment, one-shot flag and step values; its
    // position, step count and inputs stay this one's own.
    void CopyState(const BSoundObj& other) override;
    bool IsActive() const override { return true; }

    // One step value per tick; the phase advances by the increment and wraps
    // (or holds on the last step in one-shot mode).
    void Render(float* output, int32_t count) override;
    void SetPhase(const BModPhase& phase) override;
    void GetPhase(BModPhase& phase) override;
    // Position and increment: a voice of a shared modulator goes on where
    // the group's left off.
    void CopyPhaseState(const BContMod& other) override;
    // As many steps on as `ticks` would have played, wrapping or holding.
    void SyncToTime(uint32_t ticks) override;

    void SetOneShot(uint8_t on) { oneShot = on != 0 ? 1 : 0; }
    // Clamped to 1..32: the count indexes the step table.
    void SetStepCount(int32_t count);
    // Sets step `index` (0..31; others are ignored) and returns the index.
    int32_t SetStep(int32_t index, float value);
    // Steps per second to the per-tick increment, and the normalized rate
    // that rate modulation starts from. Not finite or negative: standing still.
    void SetFrequency(float hz);

    // Wires the rate and step-value inputs from `find` (destination id ->
    // the row written in this render, or null). Whether any is wired.
    template <class Find>
    bool ConnectInputs(Find&& find)
    {
        rateInput = find(kRateTarget);
        stepModulated = 0;
        for (int32_t k = 0; k < kMaxSteps; ++k) {
            stepInputs[k] = find(kFirstStepTarget + k);
            if (stepInputs[k] != nullptr)
                stepModulated = 1;
        }
        return stepModulated != 0 || rateInput != nullptr;
    }

    // The unmodulated value of one of its own destinations (rate or a step
    // value) that modulation starts from; 0 for other ids.
    float GetInputBaseValue(int32_t targetId) const;

    // Per-tick rate and step values from the inputs at tick `i`.
    void UpdateStep(int32_t i);

    double phase = 0.0;      // in steps: the current step is its integer part
    double increment = 0.0;  // steps per tick
    TempoSyncedRate tempoRate;
    float rateScale = 1.0f / 44100.0f;  // seconds per tick
    const float* rateInput = nullptr;   // normalized rate per tick, or null
    float normalizedRate = 0.0f;
    int32_t stepCount = 0;
    uint8_t oneShot = 0;
    uint8_t stepModulated = 0;  // some step value has an input
    // Frames by which the last tick of a run reached past the audio it
    // stands for, for a caller that starts every run on a fresh tick: the
    // next run starts that much earlier. The voice render carries the tick
    // in progress into its next render instead and leaves this at 0.
    int32_t sampleOffset = 0;
    float steps[kMaxSteps] = {};
    const float* stepInputs[kMaxSteps] = {};

protected:
    BArp32Step(const BArp32Step& other) = default;

private:
    int32_t ActiveStepCount() const;
    // Steps per tick at a normalized rate (0..1, clamped).
    double RateIncrement(float normalized) const;
    // One tick on within `count` steps.
    void Advance(int32_t count);
};

template <int N>
class BArp32StepWithTargets final : public BContModTargets<BArp32Step, N> {};

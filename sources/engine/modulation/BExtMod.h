#pragma once
// An external modulation source: delivers a value from outside the voice (a
// MIDI controller, pitch bend, velocity, key position, a script value and the
// like). A new value waits in `pending` and takes over after `countdown`
// values, so that changes land where they happened inside the block.

#include "engine/modulation/BContModTargets.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/units/BContMod.h"

#include <cstdint>

class BParExternalMod;

class BExtMod : public BContMod {
public:
    BExtMod() { answerKind = kExternalAnswers; }
    ~BExtMod() override = default;

    // Stores the control rate and clears the held and pending values: the
    // source waits for nothing any more.
    void SetValue(float value) override;
    void Render(float* output, int32_t count) override;
    void SetPhase(const BModPhase& phase) override {}
    void GetPhase(BModPhase& phase) override {}
    // The pending value for the sources that know theirs at note start (key
    // position, velocities, counters, constants, random values); 0 otherwise.
    float GetAuxValue() const override;
    // No change is pending.
    bool IsOutputConstant() const override { return countdown < 0; }
    float GetConstantOutput() const override { return current; }
    void ClearRetrigger(int32_t offset) override;
    void NoteOff(int32_t offset) override { released = true; }
    // Release velocity exists only once the note is released.
    bool ShouldRun() const override { return sourceKind != BParExternalMod::kReleaseVelocity || released; }
    void CopyPhaseState(const BContMod& other) override {}

    // Takes the source description from the source's parameter block.
    void SetSource(const BParExternalMod& block);
    // A new value from `tick` control values on; at once for tick 0.
    void TakeValueAt(float value, int32_t tick)
    {
        pending = value;
        if (tick == 0) {
            current = value;
            countdown = -1;
        } else {
            countdown = tick;
        }
    }

    float current = 0.0f;
    float pending = 0.0f;
    int32_t countdown = 0;  // values until pending takes over; -1 = none
    bool released = false;
    int32_t sourceKind = 0;
    int32_t controllerNumber = 0;
    int32_t scriptValueIndex = 0;
};

template <int N>
class BExtModWithTargets final : public BContModTargets<BExtMod, N> {};

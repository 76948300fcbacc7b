#pragma once
// Decay, break, decay: a straight line from one third down (or up) to the
// break level, then a straight line to 0, where it stays. It runs its course
// whatever the note does.

#include "engine/modulation/BContModTargets.h"
#include "engine/modulation/BEnvelopeBase.h"

#include <cstdint>

class BEnvelopeDBD : public BEnvelopeBase {
public:
    enum Stage : int32_t { kDecay1 = 0, kDecay2, kEnd, kStageCount };
    enum Input : int32_t { kDecay1Input = 0, kDecay2Input, kBreakInput, kInputCount };
    static constexpr float kStartLevel = 0.33333334f;

    BEnvelopeDBD();
    ~BEnvelopeDBD() override = default;

    void SetValue(float controlRate) override;
    // Also takes the other envelope's settings unless this one took its own
    // from its modulation inputs; the running state stays.
    void CopyState(const BSoundObj& other) override;
    void Render(float* output, int32_t count) override;
    void ClearRetrigger(int32_t offset) override;

    // Times in milliseconds, break level -1..1. Whether the break level
    // changed.
    bool SetParameters(float decay1Ms, float breakLevelValue, float decay2Ms);
    // Re-reads the inputs; false when none is wired.
    bool ApplyModulation();

    float value = 0.0f;
    int32_t remaining = 0;
    int32_t stage = kDecay1;
    int32_t length[kStageCount] = {};
    float increment[kStageCount] = {};
    float start[kStageCount] = {};
    float breakLevel = 0.0f;
    // Break level and decay 2 forced to 0: one decay from a third to 0.
    uint8_t noBreak = 0;
    // Current values of the modulation sums of decay 1, decay 2 (0..1) and
    // the break level (-1..1); null where not modulated.
    const float* inputs[kInputCount] = {};
    // Set once the settings came from the inputs; CopyState keeps them then.
    uint8_t modulated = 0;

private:
    // Enters the first stage with a length, without touching the flags.
    void Restart();
    bool SetLengths(int32_t decay1Ticks, float breakValue, int32_t decay2Ticks);
    // To the nearest tick.
    int32_t TicksFromMs(float ms) const;
};

template <int N>
class BEnvelopeDBDWithTargets final : public BContModTargets<BEnvelopeDBD, N> {};

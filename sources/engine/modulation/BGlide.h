#pragma once
// The glide (portamento): after a note change, a pitch offset in octaves that
// starts at the interval from the previous note and moves linearly to 0.

#include "engine/modulation/BContModTargets.h"
#include "engine/units/BContMod.h"

#include <cstdint>

class BGlide : public BContMod {
public:
    BGlide();
    ~BGlide() override = default;

    // One value per element until the ramp has crossed 0, then 0.
    void Render(float* output, int32_t count) override;
    void SetPhase(const BModPhase& phase) override {}
    void GetPhase(BModPhase& phase) override {}
    void CopyPhaseState(const BContMod& other) override {}

    // Starts a glide over `semitones` (clamped to an octave either way); the
    // rate the glide runs at is the one given to SetValue.
    void Start(float semitones);

    bool constantTime = false;  // the time does not grow with the interval
    float glideTime = 0.0f;     // milliseconds (per semitone unless constant)
    float ramp = 0.0f;
    float step = 0.0f;
    float scale = 0.0f;
};

template <int N>
class BGlideWithTargets final : public BContModTargets<BGlide, N> {};

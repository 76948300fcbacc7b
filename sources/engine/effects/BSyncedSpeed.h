#pragma once
// A sweep speed that may count in note values: resolved again at the host
// tempo whenever that moves, so a synced sweep keeps to the beat. A free
// speed never changes with the tempo.

#include "engine/parblocks/BNoteValue.h"

class BSyncedSpeed {
public:
    BSyncedSpeed() = default;
    BSyncedSpeed(const BNoteValueFreq& note, float value, float tempo)
        : note_(note), value_(value), tempo_(BNoteValue::EffectiveTempo(tempo))
    {
    }

    // True with the speed in Hz at `bpm` when the speed is synced and the
    // tempo moved since it was last resolved.
    bool Follow(float bpm, float& hz);

private:
    BNoteValueFreq note_{0.0f, 8.0f};
    float value_ = 0.0f;
    float tempo_ = 120.0f;
};

#pragma once
// A value that may count in note values (a sweep speed in Hz, a delay time
// in ms): resolved again at the host tempo whenever that moves, so a synced
// value keeps to the beat. A free value never changes with the tempo.

#include "engine/parblocks/BNoteValue.h"

#include <cmath>

template <class Note>
class BSyncedNoteValue {
public:
    BSyncedNoteValue() = default;
    BSyncedNoteValue(const Note& note, float value, float tempo)
        : note_(note), value_(value), tempo_(BNoteValue::EffectiveTempo(tempo))
    {
    }

    // True with the value resolved at `bpm` when it is synced and the tempo
    // moved since it was last resolved; a value not finite resolves to 0.
    bool Follow(float bpm, float& resolved)
    {
        if (!note_.synced)
            return false;
        const float tempo = BNoteValue::EffectiveTempo(bpm);
        if (tempo == tempo_)
            return false;
        tempo_ = tempo;
        const float value = note_.ToValue(value_, tempo);
        resolved = std::isfinite(value) ? value : 0.0f;
        return true;
    }

private:
    Note note_{};
    float value_ = 0.0f;
    float tempo_ = 120.0f;
};

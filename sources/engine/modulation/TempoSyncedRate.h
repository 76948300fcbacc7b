#pragma once
// A modulator's rate as its block stores it: the note value and the stored
// value, kept by the modulator itself so that a tempo change on the audio
// thread converts it again without reading the parameter block, which an
// editing thread may replace meanwhile.

#include "engine/parblocks/BNoteValue.h"

struct TempoSyncedRate {
    BNoteValueFreq sync;
    float value = 0.0f;
    // Set once a block's rate was transferred.
    bool present = false;

    float HertzAt(float tempo) const { return sync.ToValue(value, tempo); }
};

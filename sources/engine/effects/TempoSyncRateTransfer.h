#pragma once
// The rate of a tempo-syncable modulation core as its parameters: free, the
// sync switch off and the rate control; synced to a note length, the switch
// on and the length as numerator / denominator of a whole note, straight or
// triplet. Editing or loading thread, or the audio thread between blocks.

#include "engine/effects/EffectTransfer.h"

#include <cstdint>

class BEffectBase;

namespace effect_transfer {

// The core's parameter numbers of the five values.
struct TempoSyncIndices {
    int32_t rate;
    int32_t sync;
    int32_t numerator;
    int32_t denominator;
    int32_t syncType;
};

// A synced note length as the core counts it: numerator 1..64 over the
// denominator 2^unit (unit 0..6) whole notes, the triplet ratio or none.
struct SyncedLength {
    int32_t numerator = 1;
    int32_t unit = 2;
    bool triplet = false;
};

// Unit code 1..21 of the tempo menu and a count of those units per cycle.
SyncedLength SyncedLengthOf(int32_t noteIndex, float count);

void SendTempoSyncRate(BEffectBase& effect, const TempoSyncRate& values, const TempoSyncIndices& indices);

} // namespace effect_transfer

#pragma once
// A group's multi-stage envelope as its editor reads and writes it: the
// stages' times, levels and curves, the loop between two stages and the
// tempo sync. A write goes into the modulator's block under the slot's guard and
// the group's lock; the envelope then tells the engine the block changed, so
// the running envelopes take the new stages and the other edited groups with
// a multi-stage envelope in that place copy it. Interface thread; a missing
// program, group or envelope changes nothing.

#include <cstdint>

class BEngine;

struct BMultiStageEnvelope {
    static constexpr int32_t kMaxStages = 32;
    int32_t stageCount = 0;
    // Milliseconds, or counts of `syncUnit` while tempo-synced.
    float times[kMaxStages] = {};
    float levels[kMaxStages] = {};
    float curves[kMaxStages] = {};
    // The stage the held note loops back to, and the stage it holds at or
    // loops from.
    int32_t loopStart = 0;
    int32_t loopEnd = 1;
    // The times follow the host tempo, as counts of a unit of this many beats.
    bool tempoSynced = false;
    float syncUnit = 1.0f;
};

// False when modulator slot `slot` (0..15) of the group holds no envelope
// of the multi-stage kind.
bool GetMultiStageEnvelope(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot,
                           BMultiStageEnvelope& envelope);
// -1, with nothing changed, without the envelope, for a stage count outside
// 1..32, a value that is not finite, a negative time or a sync unit that is
// not above 0; else 0. A change of the sync also has the engine take the
// tempo-following values afresh.
int32_t SetMultiStageEnvelope(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot,
                              const BMultiStageEnvelope& envelope);

#pragma once
// The engine's envelope clipboard: one zone envelope and where it was copied
// from (copied ranges go to the system clipboard); and the envelope editor's
// working copy of the envelope it edits.
// Both live on the editing thread; the audio thread never sees them.

#include "engine/patch/BZoneLevelEnv.h"

#include <cstdint>

class BProgram;

class BZoneEnvelopeClipboard {
public:
    // Takes a copy of `source` (points from the engine pool) and its place.
    // False, with the clipboard as it was, when the pool has no room.
    bool Copy(const BZoneLevelEnv& source, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex);

    const BZoneLevelEnv& GetEnvelope() const { return envelope_; }
    // -1 each until something was copied.
    int32_t GetProgramIndex() const { return programIndex_; }
    int32_t GetZoneIndex() const { return zoneIndex_; }
    int32_t GetEnvelopeIndex() const { return envelopeIndex_; }

private:
    BZoneLevelEnv envelope_;
    int32_t programIndex_ = -1;
    int32_t zoneIndex_ = -1;
    int32_t envelopeIndex_ = -1;
};

// The envelope editor's working copy: point moves, levels and curves of a
// drag are made here and put in place once, when the drag ends. It belongs
// to the instrument it was taken from: another one loaded at the same index
// (a load, an undo) has envelopes of its own.
class BZoneEnvelopeEditCache {
public:
    bool Holds(const BProgram* program, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex) const
    {
        return programIndex_ >= 0 && program_ == program && programIndex_ == programIndex &&
               zoneIndex_ == zoneIndex && envelopeIndex_ == envelopeIndex;
    }
    // A copy of `source` of `program` for that place; false (and empty) when
    // the pool has no room.
    bool Load(const BZoneLevelEnv& source, const BProgram* program, int32_t programIndex, int32_t zoneIndex,
              int32_t envelopeIndex);
    void Invalidate()
    {
        program_ = nullptr;
        programIndex_ = zoneIndex_ = envelopeIndex_ = -1;
    }
    const BProgram* GetProgram() const { return program_; }
    BZoneLevelEnv& GetEnvelope() { return envelope_; }
    int32_t GetProgramIndex() const { return programIndex_; }
    int32_t GetZoneIndex() const { return zoneIndex_; }
    int32_t GetEnvelopeIndex() const { return envelopeIndex_; }

private:
    BZoneLevelEnv envelope_;
    // Compared, never followed.
    const BProgram* program_ = nullptr;
    int32_t programIndex_ = -1;
    int32_t zoneIndex_ = -1;
    int32_t envelopeIndex_ = -1;
};

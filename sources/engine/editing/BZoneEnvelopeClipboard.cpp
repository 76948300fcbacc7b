/*
 * Both classes take an envelope by plain assignment and detect a failed copy by finding points in
 * the source but none in the result. An envelope that has no points copies successfully.
 */
#include "engine/editing/BZoneEnvelopeClipboard.h"

bool BZoneEnvelopeClipboard::Copy(const BZoneLevelEnv& source, int32_t programIndex, int32_t zoneIndex,
                                  int32_t envelopeIndex)
{
    BZoneLevelEnv copy;
    copy = source;
    // The copy drops the points when the pool has none to give.
    if (source.points != nullptr && source.pointCount > 0 && copy.points == nullptr)
        return false;
    // Swapped in only after the check, so a failed copy leaves envelope and place untouched.
    envelope_.Swap(copy);
    programIndex_ = programIndex;
    zoneIndex_ = zoneIndex;
    envelopeIndex_ = envelopeIndex;
    return true;
}

bool BZoneEnvelopeEditCache::Load(const BZoneLevelEnv& source, const BProgram* program, int32_t programIndex,
                                  int32_t zoneIndex, int32_t envelopeIndex)
{
    // Clearing the place first makes Holds() false if the copy fails.
    Invalidate();
    envelope_ = source;
    if (source.points != nullptr && source.pointCount > 0 && envelope_.points == nullptr)
        return false;
    program_ = program;
    programIndex_ = programIndex;
    zoneIndex_ = zoneIndex;
    envelopeIndex_ = envelopeIndex;
    return true;
}

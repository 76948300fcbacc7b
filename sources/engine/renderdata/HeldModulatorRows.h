#pragma once
// The rows a voice's modulators wrote in a render where every one of them
// replayed its last held pass: while each still holds as it did, the next
// render writes these again instead of replaying each modulator's entries.
// While `signalled` holds, every way the modulators' answers can change
// either moves the edit stamp or forgets the record (a note-off, a source's
// new value, a sync of the copies), and the render asks no modulator.

#include <cstdint>

struct HeldModulatorRows {
    static constexpr int32_t kRows = 3;
    // No rows recorded.
    static constexpr int8_t kNone = -1;
    // More rows than fit: the replay writes them.
    static constexpr int8_t kTooMany = -2;

    void Forget() { count = kNone; }
    // The rows may be written again.
    bool IsKnown() const { return count >= 0; }
    // Recorded, whether they fitted or not.
    bool IsRecorded() const { return count != kNone; }

    float values[kRows] = {};
    // The edit stamp of the render that recorded them.
    uint32_t editStamp = 0;
    uint16_t destinations[kRows] = {};
    int8_t count = kNone;
    // Bit k: row k holds one value throughout, as its slot said.
    uint8_t constantRows = 0;
    // Only sources and envelopes of the kinds whose answers read nothing but
    // their own state, none of them on a shared output.
    bool signalled = false;
};

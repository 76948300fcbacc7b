#pragma once
// The conversion between the stored value of a continuous parameter and the
// value kind a caller exchanges (plain, normalised, text, applies), through
// the parameter's descriptor and, for tempo-syncable values, its note value.

#include "engine/parameters/ParameterAddress.h"

#include <cstddef>
#include <cstdint>

class BNoteValue;

struct BParValueConversion {
    int32_t id = 0;
    int32_t kind = 0;
    float tempo = 120.0f;  // beats per minute at the time of the call
    bool bipolar = false;  // the descriptor row's flag; false from id 481 on

    // A record for the id with its descriptor's bipolar flag.
    static BParValueConversion For(int32_t id, int32_t kind, float tempo);

    // Whether a synced note value exchanges its count directly.
    static bool IsCountSynced(const BNoteValue* noteValue);

    // The stored value x in the record's kind: kind 1 the float, 2 the
    // position 0..1, 3 a text written into `text` (size bytes) and handed out
    // through the cell, 4 the byte 1, any other kind the integer 0.
    void FromStored(BParameterCell& cell, float x, const BNoteValue* noteValue, char* text, std::size_t size) const;

    // The caller's cell to the stored value. False, leaving `stored`
    // untouched, when the value is refused: not a number, infinite, a text
    // that reads as no number, or a kind other than 1 to 3. Plain values are
    // clamped into the parameter's range (a synced count into 1..12),
    // positions into 0..1.
    bool ToStored(const BParameterCell& cell, const BNoteValue* noteValue, float& stored) const;
};

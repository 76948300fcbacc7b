/*
 * Fills a 128-value table with a rising line and streams it as an active byte followed by the
 * values, with no count, so the size is part of the format.
 */
#include "engine/parblocks/BModTable.h"

#include "gp/Stream.h"

void BModTable::Reset()
{
    active = 1;
    // The line stops short of 1: the last value is 127/128 = 0.9921875.
    for (int32_t i = 0; i < kSize; ++i)
        values[i] = static_cast<float>(i) / kSize;
}

void BModTable::Write(OV::GP::Stream& stream) const
{
    stream.writeUInt8(active);
    for (float value : values)
        stream.writeFloat(value);
}

void BModTable::Read(OV::GP::Stream& stream)
{
    active = stream.readUInt8();
    for (float& value : values)
        value = stream.readFloat();
}

bool BModTable::ReadIfChanged(OV::GP::Stream& stream)
{
    bool changed = false;
    const uint8_t newActive = stream.readUInt8();
    if (newActive != active) {
        active = newActive;
        changed = true;
    }
    // Runs through all values even after a difference, which leaves the stream at the record's
    // end.
    for (float& value : values) {
        const float read = stream.readFloat();
        // A stored NaN never counts as a change.
        if (read < value || read > value) {
            value = read;
            changed = true;
        }
    }
    return changed;
}

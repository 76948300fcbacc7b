#include "engine/parblocks/BModTable.h"

#include "gp/Stream.h"

void BModTable::Reset()
{
    active = 1;
    for (int32_t i = 0; i < kSize; ++i)
        values[i] = static_cast<float>(i) / kSize;
    ClearChanges();
    MarkChanged(0);
    MarkChanged(kSize - 1);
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
    for (int32_t i = 0; i < kSize; ++i)
        MarkChanged(i);
}

bool BModTable::ReadIfChanged(OV::GP::Stream& stream)
{
    bool changed = false;
    const uint8_t newActive = stream.readUInt8();
    if (newActive != active) {
        active = newActive;
        changed = true;
    }
    for (float& value : values) {
        const float read = stream.readFloat();
        // A stored NaN never counts as a change.
        if (read < value || read > value) {
            value = read;
            changed = true;
        }
    }
    if (changed) {
        for (int32_t i = 0; i < kSize; ++i)
            MarkChanged(i);
    }
    return changed;
}

void BModTable::MarkChanged(int32_t element)
{
    if (element >= 0 && element < kSize)
        dirtyMask[element / 32] |= 1u << (element % 32);
}

bool BModTable::IsChanged(int32_t element) const
{
    return element >= 0 && element < kSize && (dirtyMask[element / 32] & (1u << (element % 32))) != 0;
}

void BModTable::ClearChanges()
{
    for (uint32_t& word : dirtyMask)
        word = 0;
}

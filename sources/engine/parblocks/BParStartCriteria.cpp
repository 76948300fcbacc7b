/*
 * Resets, checks and streams one start condition of a group. Read and Write must keep the same
 * field order and widths, because the values follow one another without tags. Both run the same
 * enum check, Read before it takes over the values and Write before the first byte goes out.
 */
#include "engine/parblocks/BParStartCriteria.h"

#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

void BParStartCriteria::SetDefaults()
{
    kind = kAlways;
    keys[0] = 24;
    keys[1] = 24;
    controller[0] = 1;
    controller[1] = 0;
    controller[2] = 64;
    slice[0] = -1;
    slice[1] = -1;
    sliceSwitch = false;
    roundRobinValue = 0;
    link = kAnd;
    revision = kVersion;
}

void BParStartCriteria::ValidateForWrite() const
{
    CheckEnumRange(kind, kAlways, kSliceTrigger);
    CheckEnumRange(link, kAnd, kOr);
}

// Stream order: kind, link, the five u16 values (keys, controller), the three
// u32 values (slices, round robin), the slice switch.
void BParStartCriteria::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    if (!ReadsVersion(version))
        throw SER::BUnknownVersion();
    // Filled as a copy, so a throw at any later step leaves this condition as it was.
    BParStartCriteria in = *this;
    // A stored 0xFFFFFFFF turns into -1 here, which lies below kAlways, so the range check has to
    // cover both ends.
    in.kind = static_cast<int32_t>(stream.readUInt32());
    in.link = static_cast<int32_t>(stream.readUInt32());
    for (int16_t& key : in.keys)
        key = stream.readInt16();
    for (int16_t& value : in.controller)
        value = stream.readInt16();
    for (int32_t& value : in.slice)
        value = stream.readInt32();
    in.roundRobinValue = stream.readInt32();
    // Any non-zero byte counts as on, and Write stores it again as 1.
    in.sliceSwitch = stream.readUInt8() != 0;
    SER::CheckRead(stream);
    in.ValidateForWrite();
    in.revision = version;
    *this = in;
}

void BParStartCriteria::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    ValidateForWrite();
    stream.writeUInt32(static_cast<uint32_t>(kind));
    stream.writeUInt32(static_cast<uint32_t>(link));
    for (int16_t key : keys)
        stream.writeInt16(key);
    for (int16_t value : controller)
        stream.writeInt16(value);
    for (int32_t value : slice)
        stream.writeInt32(value);
    stream.writeInt32(roundRobinValue);
    stream.writeUInt8(sliceSwitch ? 1 : 0);
    SER::CheckWrite(stream);
}

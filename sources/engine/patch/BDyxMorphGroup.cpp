#include "engine/patch/BDyxMorphGroup.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <utility>

void BDyxMorphGroup::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    const int32_t readId = stream.readInt32();
    std::string readName = stream.readWString();
    const float readSmoothing = stream.readFloat();
    const float readLeft = stream.readFloat();
    const float readRight = stream.readFloat();
    const uint8_t readTonal = stream.readUInt8();
    const int16_t readShift = stream.readInt16();
    SER::CheckRead(stream);

    id = readId;
    name = std::move(readName);
    smoothing = readSmoothing;
    left = readLeft;
    right = readRight;
    tonal = readTonal != 0;
    rootKeyShift = readShift;
}

void BDyxMorphGroup::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    stream.writeInt32(id);
    stream.writeWString(name);
    stream.writeFloat(smoothing);
    stream.writeFloat(left);
    stream.writeFloat(right);
    stream.writeUInt8(tonal ? 1 : 0);
    stream.writeInt16(rootKeyShift);
    SER::CheckWrite(stream);
}

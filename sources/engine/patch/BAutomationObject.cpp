#include "engine/patch/BAutomationObject.h"

#include "engine/patch/StoredNames.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <chrono>
#include <utility>

int64_t BAutomationObject::NowTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

BAutomationObject::BAutomationObject() : timeStamp(NowTicks() - kTicksPerSecond) {}

int32_t BAutomationObject::ToggleModeFor(int32_t parameterId)
{
    return parameterId == 20 || parameterId == 326 || parameterId == 431 ? 2 : 0;
}

void BAutomationObject::OnAfterRead(uint16_t version, PatchStreamContext* context)
{
    // The record belongs to whatever the load is filling now; a bare chunk
    // reader has no context and leaves the owner fields alone.
    if (context != nullptr)
    {
        programIndex = context->programIndex;
        groupIndex = context->groupIndex;
        engine = context->GetEngine();
    }
    toggleMode = ToggleModeFor(parameterId);
}

void BAutomationObject::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kOldestVersion && version != kVersion) throw SER::BUnknownVersion();
    const int32_t readKind = stream.readInt32();
    const uint8_t readSoftTakeOver = stream.readUInt8();
    const uint8_t extra = version == kOldestVersion ? stream.readUInt8() : 0;
    const uint16_t readNumber = stream.readUInt16();
    const int32_t readSlot = stream.readInt32();
    int32_t readGeneric = version == kVersion ? stream.readInt32() : -1;
    const float readMin = stream.readFloat();
    const float readMax = stream.readFloat();
    std::string tag;
    SER::ReadStringInto(stream, tag);
    SER::CheckRead(stream);
    if (!IsStorableKind(readKind)) throw SER::BWrongValue();
    KeptName readName;
    const int32_t readParameter = ReadParameterName(tag, readName, context);
    if (version == kOldestVersion)
    {
        if (readParameter >= 19 && readParameter <= 322)
            readGeneric = 1;
        else if (readParameter >= 325 && readParameter <= 409)
            readGeneric = extra != 0 ? 1 : 0;
    }
    kind = readKind;
    softTakeOver = readSoftTakeOver;
    number = readNumber;
    slot = readSlot;
    genericIndex = readGeneric;
    rangeMin = readMin;
    rangeMax = readMax;
    parameterId = readParameter;
    unknownParameterName = std::move(readName);
    storedVersion = version;
}

void BAutomationObject::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (!IsStorableKind(kind)) throw SER::BWrongValue();
    stream.writeInt32(kind);
    stream.writeUInt8(softTakeOver);
    stream.writeUInt16(number);
    stream.writeInt32(slot);
    stream.writeInt32(genericIndex);
    stream.writeFloat(rangeMin);
    stream.writeFloat(rangeMax);
    stream.writeString(ParameterNameToWrite(parameterId, unknownParameterName, context));
    SER::CheckWrite(stream);
}

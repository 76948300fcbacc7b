#include "engine/patch/BZoneLevelEnv.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

BZoneLevelEnv::BZoneLevelEnv()
{
    Reset();
}

BZoneLevelEnv::~BZoneLevelEnv()
{
    FreePoints();
}

BZoneLevelEnv& BZoneLevelEnv::operator=(const BZoneLevelEnv& other)
{
    if (this == &other)
        return *this;
    // The copy is taken before the old points go, so the source is never read
    // after a free, whichever envelope it is.
    BPoolMem* pool = nullptr;
    BZoneEnvPoint* block = nullptr;
    const int32_t count = other.points != nullptr ? other.pointCount : 0;
    if (count > 0) {
        pool = GetGlobalEnginePool();
        if (pool != nullptr)
            block = static_cast<BZoneEnvPoint*>(pool->Allocate(sizeof(BZoneEnvPoint) * static_cast<size_t>(count)));
        if (block != nullptr)
            std::memcpy(block, other.points, sizeof(BZoneEnvPoint) * static_cast<size_t>(count));
    }
    FreePoints();
    if (block != nullptr) {
        points = block;
        pool_ = pool;
        pointCount = static_cast<int16_t>(count);
    }
    target = other.target;
    parameterId = other.parameterId;
    unknownTargetName = other.unknownTargetName;
    firstFlag = other.firstFlag;
    loopOn = other.loopOn;
    loopStart = other.loopStart;
    loopLength = other.loopLength;
    releasePoint = other.releasePoint;
    changed = other.changed;
    envelopeByte = other.envelopeByte;
    return *this;
}

void BZoneLevelEnv::FreePoints()
{
    if (points != nullptr && pool_ != nullptr) pool_->Free(points);
    points = nullptr;
    pool_ = nullptr;
    pointCount = 0;
}

void BZoneLevelEnv::Reset()
{
    FreePoints();
    target = -1;
    parameterId = 0;
    unknownTargetName.Clear();
    releasePoint = -1;
    envelopeByte = 255;
}

bool BZoneLevelEnv::SetPoints(const BZoneEnvPoint* source, int32_t count)
{
    if (count < 0 || count > kMaxPoints || (count > 0 && source == nullptr)) return false;
    if (count == 0) {
        FreePoints();
        return true;
    }
    BPoolMem* pool = GetGlobalEnginePool();
    if (pool == nullptr) return false;
    auto* block = static_cast<BZoneEnvPoint*>(pool->Allocate(sizeof(BZoneEnvPoint) * static_cast<size_t>(count)));
    if (block == nullptr) return false;
    std::memcpy(block, source, sizeof(BZoneEnvPoint) * static_cast<size_t>(count));
    FreePoints();
    points = block;
    pool_ = pool;
    pointCount = static_cast<int16_t>(count);
    return true;
}

void BZoneLevelEnv::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion) throw SER::BUnknownVersion();
    const uint8_t present = stream.readUInt8();
    SER::CheckRead(stream);
    if (present == 0) {
        Reset();
        return;
    }
    const int16_t readTarget = stream.readInt16();
    const int32_t firstValue = stream.readInt32();
    const int32_t secondValue = stream.readInt32();
    const uint8_t secondFlag = stream.readUInt8();
    const uint8_t readFirstFlag = stream.readUInt8();
    std::string name;
    SER::ReadStringInto(stream, name);
    const uint8_t readEnvelopeByte = stream.readUInt8();
    const int16_t count = stream.readInt16();
    SER::CheckRead(stream);
    if (count < 0 || count > kMaxPoints) throw SER::BWrongValue();
    // Each point is 12 bytes; a count the data cannot hold is refused before
    // the points are allocated.
    if (OV::GP::IStorage* storage = stream.storage()) {
        const int64_t remaining = storage->remaining();
        if (remaining >= 0 && remaining < int64_t{count} * 12) throw SER::BStreamBadRead();
    }
    std::vector<BZoneEnvPoint> readPoints(static_cast<size_t>(count));
    for (BZoneEnvPoint& point : readPoints) {
        point.position = stream.readInt32();
        point.value = stream.readFloat();
        point.curve = stream.readFloat();
    }
    SER::CheckRead(stream);
    KeptName readName;
    const int32_t readParameter = ReadTargetName(name, readName, context);
    if (!SetPoints(readPoints.data(), count)) throw std::bad_alloc();

    target = readTarget;
    loopStart = firstValue;
    loopLength = secondValue;
    loopOn = secondFlag;
    firstFlag = readFirstFlag;
    parameterId = readParameter;
    unknownTargetName = std::move(readName);
    envelopeByte = readEnvelopeByte;
}

void BZoneLevelEnv::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (!HasTarget() || pointCount <= 0 || points == nullptr) {
        stream.writeUInt8(0);
        SER::CheckWrite(stream);
        return;
    }
    stream.writeUInt8(1);
    stream.writeInt16(target);
    stream.writeInt32(loopStart);
    stream.writeInt32(loopLength);
    stream.writeUInt8(loopOn);
    stream.writeUInt8(firstFlag);
    stream.writeString(TargetNameToWrite(parameterId, unknownTargetName, context));
    stream.writeUInt8(envelopeByte);
    stream.writeInt16(pointCount);
    for (int32_t i = 0; i < pointCount; ++i) {
        stream.writeInt32(points[i].position);
        stream.writeFloat(points[i].value);
        stream.writeFloat(points[i].curve);
    }
    SER::CheckWrite(stream);
}

#include "engine/patch/BZoneLevelEnv.h"

#include "engine/memory/BPoolMem.h"
#include "engine/memory/SampleMemory.h"
#include "formats/serialization/BSerError.h"

#include <cstring>

BZoneLevelEnv::BZoneLevelEnv()
{
    Reset();
}

BZoneLevelEnv::~BZoneLevelEnv()
{
    FreePoints();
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
    throw SER::BStreamBadRead();
}

void BZoneLevelEnv::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    throw SER::BStreamBadWrite();
}

#include "engine/patch/BZone.h"

#include "engine/patch/BSamplePool.h"

BZone::BZone() : serialNumber(NextObjectSerial())
{
    userLink.user = this;
    loops.Reset();
    storedVersion = kVersion;
    for (BZoneLevelEnv& envelope : levelEnvelopes)
        envelope.Reset();
}

BZone::~BZone()
{
    DetachSample();
}

BZoneLevelEnv* BZone::GetLevelEnvelope(int32_t index)
{
    return index >= 0 && index < kLevelEnvelopes ? &levelEnvelopes[index] : nullptr;
}

BSampleBuffer* BZone::GetSampleBuffer(int32_t index)
{
    return index >= 0 && index < kSampleBuffers ? &sampleBuffers[index] : nullptr;
}

void BZone::SetSample(BSamplePoolItem* item)
{
    if (item == sample)
        return;
    DetachSample();
    if (item == nullptr)
        return;
    sample = item;
    item->users.Attach(userLink);
}

void BZone::DetachSample()
{
    if (sample != nullptr && sample->pool != nullptr) {
        // The pool frees the sample when this was its last zone.
        sample->pool->ReleaseZone(*this);
        return;
    }
    if (sample != nullptr && sample->users.Contains(userLink))
        sample->users.Detach(userLink);
    sample = nullptr;
}

std::vector<std::unique_ptr<BPath>>& BZone::GetExtraPaths()
{
    if (!extraPaths)
        extraPaths = std::make_unique<std::vector<std::unique_ptr<BPath>>>();
    return *extraPaths;
}


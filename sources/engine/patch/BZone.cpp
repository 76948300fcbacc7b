#include "engine/patch/BZone.h"

#include "formats/serialization/BSerError.h"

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

void BZone::ReadMainSection(OV::GP::Stream&, uint16_t, PatchStreamContext*)
{
    throw SER::BStreamBadRead();
}

void BZone::ReadExtraSection(OV::GP::Stream&, uint16_t, PatchStreamContext*)
{
    throw SER::BStreamBadRead();
}

void BZone::ReadChildSection(OV::GP::Stream&, uint16_t, PatchStreamContext*)
{
    throw SER::BStreamBadRead();
}

void BZone::WriteMainSection(OV::GP::Stream&, PatchStreamContext*)
{
    throw SER::BStreamBadWrite();
}

void BZone::WriteExtraSection(OV::GP::Stream&, PatchStreamContext*)
{
    throw SER::BStreamBadWrite();
}

void BZone::WriteChildSection(OV::GP::Stream&, PatchStreamContext*)
{
    throw SER::BStreamBadWrite();
}

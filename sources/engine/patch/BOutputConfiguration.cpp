#include "engine/patch/BOutputConfiguration.h"

#include "formats/serialization/BSerError.h"

BOutputConfiguration::OutputPartition::OutputPartition()
{
    Reset();
}

void BOutputConfiguration::OutputPartition::Reset()
{
    volume = 1.0f;
    currentVolume = 1.0f;
    for (BParFX& effect : effects) effect.SetDefaults();
}

void BOutputConfiguration::OutputPartition::ResetToEmpty()
{
    numChannels = 0;
    auxIdx = -1;
    latency = 0;
    storedVersion = kVersion;
    Reset();
}

void BOutputConfiguration::OutputPartition::OnAfterRead(uint16_t version, PatchStreamContext* context)
{
    displayName = name.c_str();
}

void BOutputConfiguration::OutputPartition::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion) throw SER::BUnknownVersion();
    throw SER::BStreamBadRead();
}

void BOutputConfiguration::OutputPartition::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    throw SER::BStreamBadWrite();
}

BOutputConfiguration::BOutputConfiguration() = default;

void BOutputConfiguration::ResetBusSlots()
{
    for (int32_t i = 0; i < kOutputCount; ++i) {
        partitions[i].ResetToEmpty();
        channelMap[i] = i;
    }
}

void BOutputConfiguration::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion) throw SER::BUnknownVersion();
    throw SER::BStreamBadRead();
}

void BOutputConfiguration::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    throw SER::BStreamBadWrite();
}

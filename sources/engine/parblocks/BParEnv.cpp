#include "engine/parblocks/BParEnv.h"

void BParEnv_AHDSR::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    attackSync.Reset();
    holdSync.Reset();
    decaySync.Reset();
    releaseSync.Reset();
    option681 = 0;
    revision = kVersion;
}

void BParEnv_ZQ3::SetDefaults()
{
    for (int32_t i = 0; i < kMaxStages; ++i)
    {
        levels[i] = 0.0f;
        times[i] = 0.0f;
        curves[i] = 0.0f;
    }
    // 250 ms up to full level, 800 ms down to 0.3, 1250 ms down to silence.
    levels[0] = 1.0f;
    times[0] = 250.0f;
    curves[0] = 0.125f;
    levels[1] = 0.3f;
    times[1] = 800.0f;
    curves[1] = 0.9f;
    levels[2] = 0.0f;
    times[2] = 1250.0f;
    curves[2] = 0.7f;
    stageIndex = 1;
    value = 0;
    lastStage = 2;
    gridSync.Reset();
    gridSync.wholeCounts = false;
    revision = kVersion;
}

void BParEnv_ZQ3::ValidateForWrite() const
{
    CheckEnumRange(lastStage, 0, kMaxStages - 1);
}

void BParEnv_DBD::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option680 = false;
    decay1Sync.Reset();
    decay2Sync.Reset();
    revision = kVersion;
}

void BParEnv::SetDefaults()
{
    envelopeType = kAHDSR;
    ahdsr.SetDefaults();
    zq3.SetDefaults();
    dbd.SetDefaults();
    revision = kVersion;
}

SER::BSerializable* BParEnv::GetKindBlock(int32_t type)
{
    switch (type)
    {
    case kAHDSR: return &ahdsr;
    case kZQ3: return &zq3;
    case kDBD: return &dbd;
    default: return nullptr;
    }
}

void BParEnv::ReadExtraSection(OV::GP::Stream&, uint16_t version, PatchStreamContext*)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
}

void BParEnv::WriteExtraSection(OV::GP::Stream&, PatchStreamContext*)
{
    CheckEnumRange(envelopeType, kAHDSR, kDBD);
}

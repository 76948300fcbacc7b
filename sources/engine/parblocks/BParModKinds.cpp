#include "engine/parblocks/BParModKinds.h"

void BParLFO::SetDefaults()
{
    waveform = kSine;
    ResetParameterValues(values, kParameterIds);
    option673 = true;
    freqSync.Reset();
    fadeInSync.Reset();
    revision = kVersion;
}

void BParLFO::ValidateForWrite() const
{
    CheckEnumRange(waveform, kSine, kMultiDigital);
}

void BParArp::SetDefaults()
{
    static constexpr float kPattern[8] = {0.25f, -0.5f, 0.5f, 0.0f, 0.8f, -0.8f, -0.25f, 0.5f};
    mode = 0;
    stepCount = 16;
    for (int32_t i = 0; i < kMaxSteps; ++i)
        steps[i] = kPattern[i % 8];
    rate = 1.0f;
    rateSync.Reset();
    option684 = false;
    flag = false;
    revision = kVersion;
}

void BParArp::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 0);
}

void BParEnvF::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParGlide::SetDefaults()
{
    mode = kSpeed;
    ResetParameterValues(values, kParameterIds);
    speedSync.Reset();
    revision = kVersion;
}

void BParGlide::ValidateForWrite() const
{
    CheckEnumRange(mode, kSpeed, kTime);
}

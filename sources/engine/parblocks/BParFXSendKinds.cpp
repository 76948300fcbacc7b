#include "engine/parblocks/BParFXSendKinds.h"

#include <algorithm>

void BParFXDelay::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    timeSync.Reset();
    revision = kVersion;
}

void BParFXChorus::SetDefaults()
{
    delayTime = 20.0f;
    ResetParameterValues(values, kParameterIds);
    speedSync.Reset();
    revision = kVersion;
}

void BParFXFlanger::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    speedSync.Reset();
    revision = kVersion;
}

void BParFXPhaser::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    speedSync.Reset();
    revision = kVersion;
}

void BParFXGainer::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXReverb::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXQuorinReverb::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    mode = 0;
    revision = kVersion;
}

void BParFXQuorinReverb::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 1);
}

void BParFXPlateReverb::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

BParFXEchoraDelay::BParFXEchoraDelay() : option647(true), timeSync(0.0f, 4000.0f)
{
    SetDefaults();
}

void BParFXEchoraDelay::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option644 = true;
    option645 = false;
    option646 = false;
    timeSync.Reset();
    mode = 0;
    revision = kVersion;
}

void BParFXEchoraDelay::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 4);
}

void BParFXIRC::SetDefaults()
{
    impulseResponse.Clear();
    pathFlag = false;
    option654 = -1.0f;
    option655 = 0;
    ResetParameterValues(values, kParameterIds);
    option650 = -1.0f;
    option649 = false;
    option652 = true;
    option656 = true;
    option651 = true;
    option653 = false;
    static constexpr float kLevels[kEnvelopePoints] = {
        0.0f, -40.0f, -60.0f, -70.0f, -75.0f, -77.5f, -78.75f, -79.375f};
    for (int32_t i = 0; i < kEnvelopePoints; ++i)
    {
        envelopePositions[i] = static_cast<float>(i) / 7.0f;
        envelopeLevels[i] = kLevels[i];
    }
    extraValue = 0;
    revision = kVersion;
}

void BParFXIRC::OnAfterRead(uint16_t, PatchStreamContext*)
{
    option655 = std::clamp(option655, 0, kMaxOption655);
}

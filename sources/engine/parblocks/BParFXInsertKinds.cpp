#include "engine/parblocks/BParFXInsertKinds.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Clamps a stored position to 0..1; a value that is not a number becomes 0.
float ClampUnit(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    return std::min(value, 1.0f);
}

std::atomic<BParFXSurroundPanner::LayoutLoader> g_layoutLoader{nullptr};

} // namespace

void BParFXCompressor::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option562 = true;
    mode = 0;
    revision = kVersion;
}

void BParFXCompressor::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 2);
}

void BParFXLimiter::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXInverter::SetDefaults()
{
    option573 = false;
    option574 = false;
    revision = kVersion;
}

void BParFXDYX::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    mapId = -1;
    flag = false;
    revision = kVersion;
}

// ---------------------------------------------------------------------------
// BParFXSurroundPanner

void BParFXSurroundPanner::SetLayoutLoader(LayoutLoader loader)
{
    g_layoutLoader.store(loader);
}

int32_t BParFXSurroundPanner::LoadLayout(Speaker (&list)[kMaxSpeakers], int32_t layout)
{
    for (Speaker& speaker : list)
        speaker = Speaker{};
    const LayoutLoader loader = g_layoutLoader.load();
    if (loader == nullptr)
        return 0;
    return std::clamp(loader(list, kMaxSpeakers, layout), 0, kMaxSpeakers);
}

void BParFXSurroundPanner::SetDefaults()
{
    speakerCount = LoadLayout(speakers, kDefaultLayout);
    pointCount = LoadLayout(points, kDefaultSecondLayout);
    layoutChanged = false;
    option600 = 250.0f;
    ResetParameterValues(values, kParameterIds);
    option598 = false;
    option597 = true;
    option599 = false;
    option602 = 0.5f;
    option601 = 0.5f;
    option603 = 0.5f;
    option604 = 1;
    option605 = 3;
    layoutNumber = kDefaultLayout;
    revision = kVersion;
}

void BParFXSurroundPanner::ValidateForWrite() const
{
    CheckEnumRange(option604, 0, 2);
    CheckEnumRange(option605, 0, 6);
}

void BParFXSurroundPanner::OnAfterRead(uint16_t, PatchStreamContext*)
{
    speakerCount = LoadLayout(speakers, layoutNumber);
}

// ---------------------------------------------------------------------------

void BParFXLoFi::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    flag = false;
    revision = kVersion;
}

void BParFXShaper::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    type = 0;
    revision = kVersion;
}

void BParFXStereoSpread::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option575 = false;
    revision = kVersion;
}

void BParFXDistortion::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    type = 0;
    revision = kVersion;
}

void BParFXDistortion::ValidateForWrite() const
{
    CheckEnumRange(type, 0, 1);
}

void BParFXFilter::SetDefaults()
{
    filterType = 0;
    ResetParameterValues(values, kParameterIds);
    option560 = false;
    revision = kVersion;
}

void BParFXSendLevels::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXTape::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option564 = false;
    revision = kVersion;
}

void BParFXTrans::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    mode = 0;
    revision = kVersion;
}

void BParFXTrans::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 1);
}

void BParFXFBComp::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option566 = true;
    option567 = true;
    option568 = false;
    revision = kVersion;
}

void BParFXDIVOVA::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option569 = false;
    option570 = false;
    revision = kVersion;
}

void BParFXSSLGBusComp::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option571 = true;
    option572 = false;
    sideChainLevel = kDefaultSideChainLevel;
    revision = kVersion;
}

float* BParFXSSLGBusComp::FindValue(int32_t id)
{
    if (id == ParameterId::dozevod_sclevel_pgm)
        return &sideChainLevel;
    return FindParameterValue(values, kParameterIds, id);
}

// ---------------------------------------------------------------------------
// BParFXSpirale

void BParFXSpirale::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option616 = false;
    option617 = false;
    option618 = false;
    UpdateNotchCount();
    rateSync.Reset();
    revision = kVersion;
}

void BParFXSpirale::UpdateNotchCount()
{
    const float notches = ClampUnit(values[Notches]);
    values[Notches] = notches;
    notchCount = std::min(static_cast<int32_t>(notches * 11.0f + 2.0f), 12);
}

void BParFXSpirale::OnAfterRead(uint16_t, PatchStreamContext*)
{
    UpdateNotchCount();
}

// ---------------------------------------------------------------------------
// BParFXZephlan

void BParFXZephlan::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option620 = false;
    mode = 0;
    scanMode = 0;
    chord = 0;
    UpdatePitchStep();
    rateSync.Reset();
    revision = kVersion;
}

void BParFXZephlan::ValidateForWrite() const
{
    CheckEnumRange(chord, 0, kMaxChord);
}

void BParFXZephlan::UpdatePitchStep()
{
    const float pitch = ClampUnit(values[Pitch]);
    values[Pitch] = pitch;
    pitchStep = std::clamp(static_cast<int32_t>(pitch * 97.0f), 0, kMaxPitchStep);
}

void BParFXZephlan::OnAfterRead(uint16_t, PatchStreamContext*)
{
    UpdatePitchStep();
}

// ---------------------------------------------------------------------------

void BParFXCantilo::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option624 = false;
    option625 = false;
    mode = 0;
    revision = kVersion;
}

void BParFXCantilo::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 3);
}

void BParFXCoreCell::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXHilbertLimiter::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option627 = false;
    revision = kVersion;
}

void BParFXTorquon::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option632 = false;
    detectorHpfMode = 0;
    saturationMode = 0;
    characterMode = 0;
    channelLinkMode = 0;
    revision = kVersion;
}

void BParFXTorquon::ValidateForWrite() const
{
    CheckEnumRange(channelLinkMode, 0, 2);
}

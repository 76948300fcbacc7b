#include "engine/parblocks/BParFXAmpKinds.h"

#include <algorithm>

void BParFXGrindle::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXRotator::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXChimer::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option577 = true;
    option578 = true;
    revision = kVersion;
}

void BParFXBounder::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option579 = true;
    option580 = true;
    revision = kVersion;
}

void BParFXMako62::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    for (bool& option : options)
        option = true;
    revision = kVersion;
}

void BParFXCrateon::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option587 = true;
    revision = kVersion;
}

void BParFXEmberline::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option588 = true;
    option589 = true;
    revision = kVersion;
}

void BParFXLynxa::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option590 = true;
    revision = kVersion;
}

void BParFXGnarlix::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option591 = true;
    revision = kVersion;
}

void BParFXHowlo::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option592 = true;
    revision = kVersion;
}

void BParFXCabinet::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    cabinetType = 0;
    revision = kVersion;
}

void BParFXCabinet::OnAfterRead(uint16_t, PatchStreamContext*)
{
    cabinetType = std::clamp(cabinetType, 0, kMaxCabinetType);
}

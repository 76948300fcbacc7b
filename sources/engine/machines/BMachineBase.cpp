#include "engine/machines/BMachineBase.h"

#include "engine/machines/WavetableData.h"

BMachineBase::BMachineBase(const BMachineBase& other)
    : BSoundObj(),
      prototype(other.prototype),
      sampleSource(other.sampleSource),
      wavetableData(other.wavetableData),
      pitchRatio(other.pitchRatio),
      speed(other.speed),
      speedExponent(other.speedExponent),
      speedModulation(other.speedModulation),
      cachedExponent(other.cachedExponent),
      cachedSpeedFactor(other.cachedSpeedFactor)
{
    typeCode = other.typeCode;
    disabled = other.disabled;
    serial = other.serial;
    rate = other.rate;
}

void BMachineBase::SetValue(float value)
{
    rate = value;
    pitchRatio = 1.0;
}

void BMachineBase::CopyState(const BSoundObj& other)
{
    SetSpeed(static_cast<const BMachineBase&>(other).speed);
}

bool BMachineBase::IsReady() const
{
    if (sampleSource != nullptr && sampleSource->IsValid())
        return true;
    return wavetableData != nullptr && wavetableData->FrameCount() >= 1;
}
